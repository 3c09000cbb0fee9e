// Where each statement of a text begins and ends, for running the statement
// under the cursor. Works on the token list in place: only token kinds are
// compared and four numbers copied per statement.
#include <sql_text/commands.hpp>

namespace velmorine::sql_text {

Result<std::vector<StatementPosition>, StatementsPositionError> statements_position(
    Dialect dialect, std::string_view sql) {
  auto tokens = tokenize(dialect, sql);
  if (!tokens) return fail(StatementsPositionError{tokens.error()});

  std::vector<StatementPosition> out;
  const Token* first = nullptr;  // first non-whitespace token of the segment
  const Token* last = nullptr;   // last non-whitespace token so far
  std::size_t segment_tokens = 0;

  auto close_segment = [&](bool lone_semicolon) {
    // A segment that is exactly one semicolon token forms no statement, and
    // neither does one with nothing but whitespace.
    if (!lone_semicolon && first != nullptr) {
      out.push_back({first->start.line, first->start.column, last->end.line, last->end.column});
    }
    first = last = nullptr;
    segment_tokens = 0;
  };

  for (const Token& t : *tokens) {
    ++segment_tokens;
    if (!is_whitespace(t.kind)) {
      if (first == nullptr) first = &t;
      last = &t;
    }
    if (t.kind == TokenKind::Semicolon) close_segment(segment_tokens == 1);
  }
  if (segment_tokens > 0) close_segment(false);

  if (!out.empty()) out.back().end_column = kLastEndColumn;
  return out;
}

}  // namespace velmorine::sql_text
