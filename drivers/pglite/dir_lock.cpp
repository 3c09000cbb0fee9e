/*
 * Takes an exclusive flock without waiting and ties it to one owned descriptor, so moving the
 * object moves the lock and releasing it closes the descriptor.
 */
#include "dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velmorine::drivers::pglite {

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void DirectoryLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

DirectoryLock::Outcome DirectoryLock::take(const std::string& path, DirectoryLock& into) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Outcome::Failed;
  return take_descriptor(fd, into);
}

DirectoryLock::Outcome DirectoryLock::take_descriptor(int fd, DirectoryLock& into) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Closing may change errno, which callers read after a failure, so it is saved across the
    // call.
    const int error = errno;
    ::close(fd);
    errno = error;
    return error == EWOULDBLOCK ? Outcome::Held : Outcome::Failed;
  }
  // Reached only on success: a failed attempt leaves the lock that `into` already had.
  into.release();
  into.fd_ = fd;
  return Outcome::Taken;
}

}  // namespace velmorine::drivers::pglite
