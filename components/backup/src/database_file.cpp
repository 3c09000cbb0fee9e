/*
 * Checks that a path names a regular file with the header of the expected database kind, and words
 * the reason when it does not. The type test and the read use one descriptor, so both concern the
 * same file even if the path is replaced meanwhile.
 */
#include <backup/database_file.hpp>

#include <backup/io_error.hpp>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::backup {

namespace {

// A SQLite database begins with "SQLite format 3" and a NUL; a DuckDB one
// carries "DUCK" after its 8-byte checksum.
bool has_header(std::string_view head, DatabaseFileKind kind) {
  // The explicit length keeps the closing NUL in the comparison. A shorter file gives a shorter
  // view and does not match.
  if (kind == DatabaseFileKind::Sqlite) return head.substr(0, 16) == std::string_view("SQLite format 3\0", 16);
  return head.size() >= 12 && head.substr(8, 4) == "DUCK";
}

std::string_view kind_name(DatabaseFileKind kind) { return kind == DatabaseFileKind::Sqlite ? "SQLite" : "DuckDB"; }

}  // namespace

Result<void, std::string> check_database_file(const std::string& path, DatabaseFileKind kind) {
  if (path.empty()) return fail(std::string("No database file was given"));
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return fail("The database file '" + path + "' does not exist");
    return fail("The database file '" + path + "' cannot be read: " + os_error_text(errno));
  }
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char head[16];
  ssize_t n = 0;
  if (regular) {
    do n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
  }
  // Saved first, because close may overwrite errno.
  int read_error = errno;
  ::close(fd);
  if (!regular) return fail("'" + path + "' is not a database file");
  if (n < 0) return fail("The database file '" + path + "' cannot be read: " + os_error_text(read_error));
  if (!has_header(std::string_view(head, static_cast<std::size_t>(n)), kind))
    return fail("'" + path + "' is not a " + std::string(kind_name(kind)) + " database");
  return {};
}

}  // namespace velmorine::backup
