#include <app_client/query_files.hpp>
#include <runtime/ids.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace velmorine::app_client {

using client_store::StoreError;

namespace {

StoreError os_error(int code) {
  return StoreError::io(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

std::string temp_path_for(const std::string& path) {
  unsigned char bytes[6];
  runtime::random_bytes(bytes);
  static const char hex[] = "0123456789abcdef";
  std::string suffix;
  for (unsigned char b : bytes) suffix += {hex[b >> 4], hex[b & 15]};
  return path + ".tmp-" + suffix;
}

}  // namespace

Result<void, StoreError> write_query_file(const std::string& path, std::string_view text) {
  const std::string temp = temp_path_for(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fail(os_error(errno));
  auto give_up = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(os_error(code));
  };
  // Keep the mode of the file being replaced.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return give_up(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return give_up(errno);
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return fail(os_error(code));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return fail(os_error(code));
  }
  return {};
}

Result<std::string, StoreError> read_query_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return fail(os_error(code));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!runtime::valid_utf8(text)) return fail(StoreError::io("stream did not contain valid UTF-8"));
  return text;
}

std::string query_name_from_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      std::string_view part = path.substr(start, i - start);
      if (!part.empty() && part != ".") parts.push_back(part);
      start = i + 1;
    }
  }
  const bool drive_only = parts.size() == 1 && parts[0].size() == 2 && parts[0][1] == ':';
  if (parts.empty() || parts.back() == ".." || drive_only) return "Unknown file name";
  return std::string(parts.back());
}

}  // namespace velmorine::app_client
