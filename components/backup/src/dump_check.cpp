/*
 * Scans a dump as it streams past, looking for error comments and for any line beyond the fixed
 * frame. Feed the chunks in order, then call finish once for a last line without a newline; the
 * content answer is complete only after that.
 */
#include <backup/dump_check.hpp>

#include <array>

namespace velmorine::backup {

namespace {

// The lines sqlite3 and duckdb put around every dump.
constexpr std::array<std::string_view, 4> frame_lines{
    "PRAGMA foreign_keys=OFF;", "BEGIN TRANSACTION;", "COMMIT;", "ROLLBACK; -- due to errors"};

// Every error the shells write into a dump is a comment line of this start
// ("/**** ERROR: (26) ...", "/****** CORRUPTION ERROR *******/").
constexpr std::string_view error_prefix = "/****";

bool is_frame(std::string_view line) {
  for (auto f : frame_lines)
    if (line == f) return true;
  return false;
}

}  // namespace

std::optional<std::string> DumpScanner::end_line() {
  // A trailing CR is dropped so that CRLF lines still match the frame.
  std::string_view line(line_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::optional<std::string> error;
  bool error_line = line.substr(0, error_prefix.size()) == error_prefix;
  if (error_line) {
    // Only the first error of the whole dump is returned, and only if the check asks for it.
    if (check_.error_lines_fail && !error_seen_) error = std::string(line);
    error_seen_ = true;
  } else if (line_long_ || (!line.empty() && !is_frame(line))) {
    content_ = true;
  }
  line_.clear();
  line_long_ = false;
  return error;
}

std::optional<std::string> DumpScanner::feed(std::string_view bytes) {
  std::optional<std::string> first;
  while (!bytes.empty()) {
    auto lf = bytes.find('\n');
    auto piece = bytes.substr(0, lf);
    if (!line_long_) {
      // Keeps at most line_keep bytes of a line, however long it is. The start is enough to spot
      // an error, and an overlong line counts as content.
      std::size_t room = line_keep - line_.size();
      line_.append(piece.substr(0, room));
      line_long_ = piece.size() > room;
    }
    if (lf == std::string_view::npos) break;
    auto error = end_line();
    if (error && !first) first = std::move(error);
    bytes.remove_prefix(lf + 1);
  }
  return first;
}

std::optional<std::string> DumpScanner::finish() {
  if (line_.empty() && !line_long_) return std::nullopt;
  return end_line();
}

}  // namespace velmorine::backup
