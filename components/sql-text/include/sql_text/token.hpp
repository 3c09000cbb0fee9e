// Tokens of SQL text with their source spans.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <runtime/result.hpp>
#include <sql_text/dialect.hpp>

namespace velmorine::sql_text {

// A position in the text. Both counted from 1; the column counts code
// points, a line feed moves to column 1 of the next line and every other
// character (carriage return and tab included) advances the column by one.
struct Location {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  friend bool operator==(const Location&, const Location&) = default;
};

enum class TokenKind : std::uint8_t {
  Word,            // unquoted identifier or keyword
  QuotedIdent,     // "x", `x`, [x] as the dialect knows them
  String,          // '...', E'...', N'...', X'...', $tag$...$tag$, "..." where double quotes are strings
  Number,
  Variable,        // @x, @@x (MySQL, SQL Server, SQLite, BigQuery)
  Placeholder,     // ?, ?1, $1
  Semicolon,
  Comma,
  Dot,
  LParen,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  Operator,        // a run of operator characters
  Other,           // any character the dialect gives no meaning
  Blank,           // spaces, tabs, line breaks (Unicode white space too)
  LineComment,     // -- ..., # ... (without the line break)
  BlockComment,    // /* ... */, nested where the dialect nests them
  HintComment,     // /*+ ... */: a comment that optimisers read
  ExecCommentOpen,   // MySQL "/*!" with its optional version number: the body is code
  ExecCommentClose,  // the "*/" that ends a MySQL executable comment
  // Only in the statement splitter's reading of PostgreSQL scripts, never
  // from tokenize(): text that psql keeps from the server.
  MetaCommand,     // a psql backslash command with its arguments, to the line's end or "\\"
  CopyData,        // the data lines after COPY ... FROM STDIN, through the "\." line
};

// Whitespace in the sense of the statement commands: blanks and comments.
// The markers of MySQL's executable comments count too, but the code between
// them does not.
constexpr bool is_whitespace(TokenKind k) {
  return k == TokenKind::Blank || k == TokenKind::LineComment || k == TokenKind::BlockComment ||
         k == TokenKind::HintComment || k == TokenKind::ExecCommentOpen ||
         k == TokenKind::ExecCommentClose;
}

struct Token {
  TokenKind kind;
  std::string_view text;  // view into the tokenized input
  Location start;         // location of the first character
  Location end;           // location just after the last character
};

enum class LexErrorKind : std::uint8_t {
  UnterminatedString,
  UnterminatedQuotedIdentifier,
  UnterminatedBlockComment,
  UnterminatedDollarQuote,
  UnterminatedExecutableComment,
};

struct LexError {
  LexErrorKind kind;
  Location at;  // where the unterminated token begins
  std::string message() const;
};

// Strict: an unterminated string, quoted identifier or comment is an error.
// Lenient (used by the formatter, which accepts anything): the token runs to
// the end of the text.
enum class LexMode : std::uint8_t { Strict, Lenient };

Result<std::vector<Token>, LexError> tokenize(Dialect dialect, std::string_view sql,
                                              LexMode mode = LexMode::Strict);

// The keyword an unquoted word spells, upper-cased, or empty when the word is
// no keyword (quoted identifiers never carry one).
std::string_view keyword_of(const Token& token);

}  // namespace velmorine::sql_text
