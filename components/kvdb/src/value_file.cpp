#include "value_file.hpp"

#include <runtime/blocking.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::kvdb {

namespace {

KvError os_error() { return KvError::io(std::strerror(errno)); }

Result<std::string, KvError> read_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error());
  struct stat st {};
  std::string out;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = os_error();
      ::close(fd);
      return fail(std::move(error));
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

awaitable<Result<std::string, KvError>> read_value_file(asio::thread_pool* blocking_pool, std::string path) {
  if (!blocking_pool) co_return read_whole(path);
  auto step = [path = std::move(path)] { return read_whole(path); };
  auto read = co_await runtime::run_blocking(*blocking_pool, std::move(step));
  if (!read) co_return fail(KvError::io("background task failed"));
  co_return std::move(*read);
}

}  // namespace velmorine::kvdb
