#include <runtime/files.hpp>
#include <runtime/hex.hpp>
#include <runtime/ids.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::runtime {
namespace {

Unexpected<FileError> os_failure(int code) { return fail(FileError{FileError::Kind::Os, code, 0}); }

// Closes the descriptor whichever way the function leaves.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

Result<void, FileError> regular_only(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return os_failure(errno);
  if (S_ISDIR(info.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return fail(FileError{FileError::Kind::NotRegular, 0, 0});
  return {};
}

Result<void, FileError> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A short hidden name in the target's folder (the rename must stay on one
// file system); the target's own name is not part of it, so a name near the
// length limit still has room.
std::string temp_name_beside(const std::string& path) {
  unsigned char bytes[6];
  random_bytes(bytes);
  const auto slash = path.rfind('/');
  std::string out = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".velmorine-tmp-";
  append_hex(out, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  return out;
}

}  // namespace

std::string FileError::text() const {
  switch (kind) {
    case Kind::NotRegular: return "not a regular file";
    case Kind::TooLarge: return "file is larger than " + std::to_string(limit) + " bytes";
    case Kind::Os: break;
  }
  return std::strerror(code);
}

std::string FileError::text_with_code() const {
  if (kind != Kind::Os) return text();
  return text() + " (os error " + std::to_string(code) + ")";
}

Result<int, FileError> open_regular_file(const std::string& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd < 0) return os_failure(errno);
  if (auto regular = regular_only(file.fd); !regular) return fail(regular.error());
  // Back to blocking reads: a regular file never waits for a writer, and a
  // non-blocking read of one may still answer EAGAIN on some file systems.
  (void)::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  return file.release();
}

Result<std::string, FileError> read_regular_file(const std::string& path, std::size_t limit) {
  auto opened = open_regular_file(path);
  if (!opened) return fail(opened.error());
  Fd file(*opened);
  struct stat info {};
  if (::fstat(file.fd, &info) == 0 && info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) {
    return fail(FileError{FileError::Kind::TooLarge, EFBIG, limit});
  }
  std::string data;
  if (info.st_size > 0) data.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  // The size reported may be stale or wrong (/proc, a file still growing):
  // the reads themselves are bounded.
  while (data.size() <= limit) {
    std::size_t want = std::min<std::size_t>(sizeof buffer, limit + 1 - data.size());
    ssize_t n = ::read(file.fd, buffer, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  if (data.size() > limit) return fail(FileError{FileError::Kind::TooLarge, EFBIG, limit});
  return data;
}

Result<std::uintmax_t, FileError> regular_file_size(const std::string& path) {
  auto opened = open_regular_file(path);
  if (!opened) return fail(opened.error());
  Fd file(*opened);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return os_failure(errno);
  return static_cast<std::uintmax_t>(info.st_size);
}

mode_t mode_for_writing(const std::string& path, mode_t new_mode) {
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return new_mode & old.st_mode & 07777;
  return new_mode & 07777;
}

Result<AtomicFile, FileError> AtomicFile::create(const std::string& path, mode_t new_mode) {
  // The name itself is replaced: a symbolic link there is never followed (it
  // could lead anywhere the user can write), so the link goes and the file it
  // named stays as it was.
  std::string target = path;
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && !S_ISLNK(old.st_mode)) {
    if (S_ISDIR(old.st_mode)) return os_failure(EISDIR);
    if (!S_ISREG(old.st_mode)) return fail(FileError{FileError::Kind::NotRegular, 0, 0});
  }
  const mode_t mode = mode_for_writing(target, new_mode);
  std::string temp = temp_name_beside(target);
  Fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.fd < 0) return os_failure(errno);
  // fchmod, not the open's mode: the umask must neither loosen nor tighten it.
  if (::fchmod(file.fd, mode) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    return os_failure(code);
  }
  return AtomicFile(file.release(), std::move(temp), std::move(target));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), temp_(std::move(other.temp_)), target_(std::move(other.target_)) {
  other.temp_.clear();
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

Result<void, FileError> AtomicFile::write(std::string_view data) { return write_all(fd_, data); }

Result<void, FileError> AtomicFile::commit() {
  if (::fsync(fd_) != 0) return os_failure(errno);
  if (::close(std::exchange(fd_, -1)) != 0) return os_failure(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return os_failure(errno);
  temp_.clear();
  return {};
}

Result<void, FileError> write_file_atomically(const std::string& path, std::string_view data, mode_t new_mode) {
  auto file = AtomicFile::create(path, new_mode);
  if (!file) return fail(file.error());
  if (auto written = file->write(data); !written) return written;
  return file->commit();
}

Result<void, FileError> append_to_file(const std::string& path, std::string_view data, mode_t new_mode) {
  // Appending cannot replace the name as a whole, so a link there is refused
  // (ELOOP) rather than followed: no write lands where the link leads.
  Fd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW,
                 new_mode & 07777));
  if (file.fd < 0) return os_failure(errno);
  if (auto regular = regular_only(file.fd); !regular) return fail(regular.error());
  (void)::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  if (auto written = write_all(file.fd, data); !written) return written;
  if (::close(file.release()) != 0) return os_failure(errno);
  return {};
}

}  // namespace velmorine::runtime
