// The read-only test run before a text is sent over a read-only connection.
#include <sql_text/commands.hpp>

#include "statement_shape.hpp"

namespace velmorine::sql_text {

bool statement_readonly(Dialect dialect, std::string_view sql) {
  auto tokens = tokenize(dialect, sql);
  if (!tokens) return false;
  for (const detail::Segment& segment : detail::split_segments(*tokens)) {
    const auto code = detail::code_tokens(*tokens, segment);
    if (code.empty()) continue;  // nothing but whitespace and comments
    if (!detail::is_readonly_statement(dialect, code)) return false;
  }
  return true;
}

}  // namespace velmorine::sql_text
