// Files named by someone else: a path the user picked, a certificate or key
// named in a configuration, a file a command reads or writes for the user.
// Such a path may name a FIFO (an open or read that never returns), a device
// (/dev/zero never ends), a directory or a file far larger than memory;
// reading one must neither hang nor exhaust the process. Writing one must
// never destroy the file it replaces when the write fails half-way (a full
// disk, a quota), and must not leave the user's data readable by others.
#pragma once

#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace velmorine::runtime {

struct FileError {
  enum class Kind {
    Os,          // a system call failed; `code` is its errno
    NotRegular,  // a FIFO, device, socket or directory
    TooLarge,    // more than the reader's limit
  };
  Kind kind = Kind::Os;
  int code = 0;           // errno for Kind::Os (EISDIR for a directory, EFBIG when too large)
  std::size_t limit = 0;  // the limit, for Kind::TooLarge

  // "No such file or directory", "Is a directory", "not a regular file",
  // "file is larger than 1048576 bytes".
  std::string text() const;
  // text() and, for a system error, " (os error N)".
  std::string text_with_code() const;
};

// Reads the whole file at `path` when it is a regular file of at most
// `limit` bytes. The open does not block (a FIFO is refused before any read
// could wait) and no more than `limit` + 1 bytes are ever read, whatever size
// the file reports. Blocking: call it from a blocking pool, never from a
// thread that serves an event loop.
Result<std::string, FileError> read_regular_file(const std::string& path, std::size_t limit);

// Opens the regular file at `path` for reading, for a caller that reads it
// in its own way (a digest of a large file); the descriptor is the caller's
// to close. Nothing but a regular file is opened far enough to wait on.
Result<int, FileError> open_regular_file(const std::string& path);

// The size of the regular file at `path`, for a caller that streams it
// later: a FIFO or device is refused here, before anything could wait on it.
Result<std::uintmax_t, FileError> regular_file_size(const std::string& path);

// The file mode a write gives the file at `path`: `new_mode` for a new file (or one replacing a link); for an
// existing regular file its own permission bits where they are tighter (the intersection), so rewriting a file
// never opens it to more users.
mode_t mode_for_writing(const std::string& path, mode_t new_mode);

// A replacement for the file at `path`, written piece by piece into a new
// file in the same folder and renamed over the target by commit() once it
// is flushed to disk; dropped without commit(), it is removed and the target
// stays as it was. Modes and links as write_file_atomically says.
class AtomicFile {
 public:
  static Result<AtomicFile, FileError> create(const std::string& path, mode_t new_mode = 0600);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  ~AtomicFile();

  Result<void, FileError> write(std::string_view data);
  Result<void, FileError> commit();

 private:
  AtomicFile(int fd, std::string temp, std::string target) : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}
  int fd_ = -1;
  std::string temp_, target_;
};

// Replaces the file at `path` with `data` so that it holds either its old
// contents or all of `data`, never a part: the data goes to a new file in the
// same folder, is flushed to disk and then renamed over the target. A new
// file gets `new_mode`; a replaced file keeps its own permission bits where
// they are tighter than `new_mode` (their intersection). A symbolic link at
// `path` is replaced, never followed (the file it named stays as it was). Only a regular file, a link or nothing
// may stand at `path`. The one rule of every file written for the user; AtomicFile writes the same in pieces.
Result<void, FileError> write_file_atomically(const std::string& path, std::string_view data, mode_t new_mode = 0600);

// Appends `data` to the regular file at `path`, creating it with `new_mode`
// when absent. The open does not block; anything but a regular file is
// refused, a symbolic link at `path` too (never followed).
Result<void, FileError> append_to_file(const std::string& path, std::string_view data, mode_t new_mode = 0600);

}  // namespace velmorine::runtime
