// The lexer core shared by every dialect: one scanner driven by a table of
// lexical traits, so the dialects differ only in data.
#pragma once

#include <string_view>
#include <vector>

#include <sql_text/token.hpp>

namespace velmorine::sql_text::detail {

enum class HashComment : std::uint8_t { None, Always };

struct LexTraits {
  bool double_quote_is_string = false;  // "..." is a string, not an identifier
  bool backtick_identifiers = false;    // `x`
  bool bracket_identifiers = false;     // [x]
  bool bracket_doubled_escape = false;  // ]] inside [x]
  bool backslash_escapes = false;       // \' inside '...' does not end it
  bool e_strings = false;               // E'...' with backslash escapes
  bool raw_strings = false;             // r'...' (and rb/br in BigQuery)
  bool triple_quotes = false;           // '''...''' and """..."""
  bool dollar_quotes = false;           // $tag$ ... $tag$
  bool nested_comments = false;         // /* /* */ */ is one comment
  bool executable_comments = false;     // MySQL /*! ... */ holds code
  bool dash_dash_needs_blank = false;   // MySQL: "--" starts a comment only before a blank
  HashComment hash_comments = HashComment::None;
  bool at_variables = false;            // @x and @@x are variables
  bool hash_identifiers = false;        // SQL Server #temp
  // psql scripts: an unquoted backslash starts a meta-command, and the lines
  // after a COPY ... FROM STDIN are its data; neither is SQL. Only the
  // statement splitter reads texts this way (see statement_traits_of).
  bool psql_meta_commands = false;
};

const LexTraits& traits_of(Dialect dialect);

// The traits the statement splitter reads a text with: the dialect's, and
// for PostgreSQL also what psql makes of backslashes and COPY data, since a
// script is cut where psql would cut it.
const LexTraits& statement_traits_of(Dialect dialect);

// Traits of the dialect-less formatter: both quote styles as opaque quoted
// tokens with backslash escapes, backticks, dollar quotes, # comments.
const LexTraits& formatter_traits();
// The same without backslash escapes (standard SQL strings), for texts that
// only lex completely that way.
const LexTraits& formatter_standard_traits();

Result<std::vector<Token>, LexError> lex(const LexTraits& traits, std::string_view sql,
                                         LexMode mode);

// Receives tokens in text order; returning false stops the scan (the scan
// then ends without an error).
struct TokenSink {
  virtual bool take(const Token& token) = 0;

 protected:
  ~TokenSink() = default;
};

// The same scan without a token list: memory stays flat whatever the length
// of the text.
Result<void, LexError> lex_each(const LexTraits& traits, std::string_view sql, LexMode mode, TokenSink& sink);

// Decodes one UTF-8 code point at sql[pos]; a malformed byte decodes as
// U+FFFD with length 1 so that no input can stall the scanner.
char32_t decode_utf8(std::string_view sql, std::size_t pos, std::size_t& length);
bool is_unicode_space(char32_t cp);

// Characters that the lexer joins into one operator token when adjacent;
// two tokens that meet with such characters must keep a blank between them.
constexpr bool is_operator_byte(char c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '<': case '>': case '=': case '~':
    case '!': case '@': case '#': case '%': case '^': case '&': case '|': case '?': case ':':
      return true;
    default:
      return false;
  }
}

// Whether a token ending in `last` may be written directly before one
// starting with `first` and still be read back as the same two tokens. The
// formatter and minify check this before every join, so no layout choice
// can merge tokens, open a comment or change a literal.
constexpr bool may_join(char last, char first) {
  auto wordish = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$' || c == '#' || c == '@' || static_cast<unsigned char>(c) >= 0x80;
  };
  auto quote = [](char c) { return c == '\'' || c == '"' || c == '`'; };
  if (is_operator_byte(last) && is_operator_byte(first)) return false;
  if (last == first && (quote(last) || last == ']' || last == '[' || last == '.')) return false;
  if (wordish(last) && (wordish(first) || quote(first) || first == '&')) return false;
  if ((last >= '0' && last <= '9') && first == '.') return false;
  if (last == '.' && ((first >= '0' && first <= '9') || first == '.')) return false;
  if (last == '/' && first == '*') return false;
  if (last == '*' && first == '/') return false;
  if (last == '\\') return false;
  return true;
}

}  // namespace velmorine::sql_text::detail
