/*
 * Lexes SQL text and reduces it to token texts that tests can compare directly, grouped by
 * statement or as one flat list; both walks share the same blank filter and case folding.
 */
#include "support/token_sequence.hpp"

#include "keywords.hpp"

#include <runtime/ascii_case.hpp>

namespace velmorine::sql_text::testing {
namespace {
std::string comparable(const Token& t) {
  // Only Word tokens are folded, so other kinds still compare case-sensitively.
  return t.kind == TokenKind::Word ? runtime::ascii_uppercase(t.text) : std::string(t.text);
}
bool skipped(TokenKind k) { return is_whitespace(k); }
}  // namespace

Statements code_statements(const detail::LexTraits& traits, std::string_view sql) {
  Statements out;
  auto tokens = detail::lex(traits, sql, LexMode::Lenient);
  std::vector<std::string> current;
  for (const auto& t : *tokens) {
    if (skipped(t.kind)) continue;
    if (t.kind == TokenKind::Semicolon) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from vector holds unspecified contents, so clear() gives the next statement a
      // known empty start.
      current.clear();
      continue;
    }
    current.push_back(comparable(t));
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::vector<std::string> code_sequence(const detail::LexTraits& traits, std::string_view sql) {
  std::vector<std::string> out;
  auto tokens = detail::lex(traits, sql, LexMode::Lenient);
  for (const auto& t : *tokens)
    if (!skipped(t.kind)) out.push_back(comparable(t));
  return out;
}

}  // namespace velmorine::sql_text::testing
