// A PEM text as a file that exists only in memory: the client library takes
// certificates and keys by path, and secrets must not touch the disk.
#pragma once

#include <string>
#include <string_view>

namespace velmorine::mysql {

class PemFile {
 public:
  // An invalid file (fd -1) when the system refuses; `path()` is then empty.
  explicit PemFile(std::string_view contents);
  ~PemFile();
  PemFile(const PemFile&) = delete;
  PemFile& operator=(const PemFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// The system's trusted roots followed by `extra`, so that one more root is
// trusted without the system's own ones being dropped.
std::string system_roots_with(std::string_view extra);

}  // namespace velmorine::mysql
