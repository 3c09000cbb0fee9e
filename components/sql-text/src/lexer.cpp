// One scanner for every dialect. It always moves forward by at least one
// byte per token, so no input (unterminated quotes, stray bytes, invalid
// UTF-8) can stall it; unterminated constructs either fail (strict) or run
// to the end of the text (lenient).
#include "scanner.hpp"

namespace velmorine::sql_text::detail {

// Turns SQL text into a token list or an error, with the scanning itself done by scan().
// tokenize() picks the dialect's traits and calls lex(), which gathers the tokens in a CollectAll;
// lex_each() hands them to the caller's sink instead. The scanner uses decode_utf8() and
// is_unicode_space() to tell non-ASCII blanks from word characters.
char32_t decode_utf8(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) { need = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { need = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { need = 3; cp = b0 & 0x07; }
  else return 0xFFFD;
  // The text ends inside the sequence: with E2 82 as its last two bytes, need is 2 and pos + 2 is
  // already past the end. length is still 1, so the caller steps over one byte only.
  if (pos + need >= s.size()) return 0xFFFD;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    // For C2 A0, cp starts as 2 and becomes (2 << 6) | 0x20 = 0xA0, the no-break space.
    cp = (cp << 6) | (b & 0x3F);
  }
  length = need + 1;
  return cp;
}

bool is_unicode_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

namespace {

struct CollectAll final : TokenSink {
  std::vector<Token> tokens;
  bool take(const Token& token) override {
    tokens.push_back(token);
    return true;
  }
};

}  // namespace

Result<std::vector<Token>, LexError> lex(const LexTraits& traits, std::string_view sql,
                                         LexMode mode) {
  CollectAll all;
  if (auto r = scan(traits, sql, mode, all); !r) return fail(r.error());
  // The move is spelled out because a member of a local object would otherwise be copied.
  return std::move(all.tokens);
}

Result<void, LexError> lex_each(const LexTraits& traits, std::string_view sql, LexMode mode, TokenSink& sink) {
  return scan(traits, sql, mode, sink);
}

}  // namespace velmorine::sql_text::detail

namespace velmorine::sql_text {

Result<std::vector<Token>, LexError> tokenize(Dialect dialect, std::string_view sql, LexMode mode) {
  return detail::lex(detail::traits_of(dialect), sql, mode);
}

// The position is where the open construct began, not where the text ended: SELECT 'abc reports
// Line: 1, Column: 8, the opening quote.
std::string LexError::message() const {
  std::string what;
  switch (kind) {
    case LexErrorKind::UnterminatedString: what = "Unterminated string literal"; break;
    case LexErrorKind::UnterminatedQuotedIdentifier: what = "Unterminated quoted identifier"; break;
    case LexErrorKind::UnterminatedBlockComment: what = "Unterminated block comment"; break;
    case LexErrorKind::UnterminatedDollarQuote: what = "Unterminated dollar-quoted string"; break;
    case LexErrorKind::UnterminatedExecutableComment:
      what = "Unterminated executable comment";
      break;
  }
  return what + " at Line: " + std::to_string(at.line) + ", Column: " + std::to_string(at.column);
}

}  // namespace velmorine::sql_text
