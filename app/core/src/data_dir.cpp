#include <app/data_dir.hpp>

#include <app/app_context.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velmorine::app {
namespace {

[[noreturn]] void die(const std::string& text) {
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

Result<std::filesystem::path, std::string> data_dir_beside(const std::filesystem::path& exe) {
  if (!exe.has_parent_path() || exe.parent_path().empty()) return fail(std::string("Executable directory not found"));
  return exe.parent_path() / ".velmorine";
}

DataDir open_data_dir(std::optional<std::filesystem::path> chosen) {
  std::filesystem::path dir;
  if (chosen) {
    dir = std::move(*chosen);
  } else {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) die(ec.message());
    auto beside = data_dir_beside(exe);
    if (!beside) die(beside.error());
    dir = std::move(*beside);
  }
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return DataDir{std::move(dir)};
}

platform::WindowSettings& with_product_title(platform::WindowSettings& settings) {
  settings.title = std::string(kProductTitle);
  return settings;
}

Result<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view data) {
  auto tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(std::string(std::strerror(errno)));
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    auto n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail(err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(tmp.c_str());
    return fail(err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(tmp.c_str());
    return fail(err);
  }
  return {};
}

}  // namespace velmorine::app
