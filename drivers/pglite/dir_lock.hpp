// An advisory lock on a directory: flock(2) on the directory itself, so it
// needs no file inside, follows the directory through any name (a symlink,
// a relative path), and goes with the last descriptor of it, which the
// kernel closes when its holders die. Every process that asks for the lock
// of the same directory sees it; a child that inherits the descriptor holds
// the lock with us, and on after we are gone.
#pragma once

#include <string>

namespace velmorine::drivers::pglite {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() { release(); }

  enum class Outcome { Taken, Held, Failed };
  // Takes the lock of `path` without waiting. Held: another open descriptor
  // of the directory has it, in this process or another. Failed: the
  // directory cannot be opened (errno says why).
  static Outcome take(const std::string& path, DirectoryLock& into);
  // The same on a descriptor of a directory that the lock then owns; it is
  // closed when the lock is not taken.
  static Outcome take_descriptor(int fd, DirectoryLock& into);

  bool held() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  void release();

 private:
  int fd_ = -1;
};

}  // namespace velmorine::drivers::pglite
