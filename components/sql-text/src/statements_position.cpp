// Where each statement of a text begins and ends, for running the statement
// under the cursor. Tokens are looked at as they are scanned and never kept:
// only token kinds are compared and four numbers copied per statement, so
// memory follows the number of statements, not the length of the text.
#include <sql_text/commands.hpp>

#include "scanner.hpp"

namespace velmorine::sql_text {
namespace {

struct PositionSink {
  std::vector<StatementPosition> out;
  bool have_code = false;  // a non-whitespace token in the segment
  Location first_start;    // of the segment's first non-whitespace token
  Location last_end;       // of its last one so far
  std::size_t segment_tokens = 0;

  bool take(const Token& t) {
    ++segment_tokens;
    if (!is_whitespace(t.kind)) {
      if (!have_code) first_start = t.start;
      have_code = true;
      last_end = t.end;
    }
    if (t.kind == TokenKind::Semicolon) close_segment(segment_tokens == 1);
    return true;
  }

  // A segment that is exactly one semicolon token forms no statement, and
  // neither does one with nothing but whitespace.
  void close_segment(bool lone_semicolon) {
    if (!lone_semicolon && have_code)
      out.push_back({first_start.line, first_start.column, last_end.line, last_end.column});
    have_code = false;
    segment_tokens = 0;
  }
};

}  // namespace

Result<std::vector<StatementPosition>, StatementsPositionError> statements_position(
    Dialect dialect, std::string_view sql) {
  PositionSink sink;
  if (auto r = detail::scan(detail::traits_of(dialect), sql, LexMode::Strict, sink); !r)
    return fail(StatementsPositionError{r.error()});
  if (sink.segment_tokens > 0) sink.close_segment(false);
  if (!sink.out.empty()) sink.out.back().end_column = kLastEndColumn;
  return std::move(sink.out);
}

}  // namespace velmorine::sql_text
