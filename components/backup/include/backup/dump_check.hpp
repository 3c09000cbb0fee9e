// What makes a dump unusable although its tool exited with 0.
//
// sqlite3 and duckdb write some errors into the dump itself, as a line
// "/**** ERROR: (26) file is not a database *****/", and still exit with 0;
// a dump that holds nothing but its frame (PRAGMA, BEGIN, COMMIT) has no
// table in it. Neither may replace a previous backup. What the tools write
// on standard error is no part of the judgement: a warning there (with exit
// status 0 and a dump that passes this check) still gives a backup, and the
// page shows the warning in its log.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::backup {

struct DumpCheck {
  bool error_lines_fail = false;    // an error comment line ("/****") in the dump fails it
  bool frame_only_is_empty = false; // a dump of nothing but its frame is empty
  bool any() const { return error_lines_fail || frame_only_is_empty; }
};

// Reads the dump as it streams past, line by line, keeping only the start of
// the current line.
class DumpScanner {
 public:
  explicit DumpScanner(DumpCheck check) : check_(check) {}
  // Returns the first error line of the dump (without its line break) once.
  std::optional<std::string> feed(std::string_view bytes);
  // The end of the dump: a last line without a line break counts too.
  std::optional<std::string> finish();

  bool has_content() const { return content_; }

 private:
  std::optional<std::string> end_line();

  DumpCheck check_;
  std::string line_;          // the start of the current line, at most line_keep bytes
  bool line_long_ = false;    // the current line is longer than that
  bool content_ = false;
  bool error_seen_ = false;
  static constexpr std::size_t line_keep = 256;
};

}  // namespace velmorine::backup
