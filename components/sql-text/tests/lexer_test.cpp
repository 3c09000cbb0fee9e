/*
 * Checks how text is cut into tokens in each dialect. Most rules sit in a table whose rows are run
 * through describe, which flattens the token list into one string so that a row can be compared at
 * a glance. The remaining tests read the tokens directly, for what that string leaves out: the
 * behaviour on unterminated input, the start and end locations, and keyword lookup.
 */
#include <gtest/gtest.h>

#include <sql_text/token.hpp>

namespace st = velmorine::sql_text;
using st::Dialect;
using st::TokenKind;

namespace {

// The code tokens (no blanks) as "kind:text" items, or the error.
std::string describe(Dialect d, std::string_view sql) {
  // No mode is passed, and the default one fails on an unterminated construct, which shows up here
  // as "error".
  auto tokens = st::tokenize(d, sql);
  if (!tokens) return "error";
  std::string out;
  for (const auto& t : *tokens) {
    // Blanks are dropped, so the table says nothing about them, but they still take up indexes in
    // the tests that read the token list directly.
    if (t.kind == TokenKind::Blank) continue;
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::Word: out += "w"; break;
      case TokenKind::QuotedIdent: out += "q"; break;
      case TokenKind::String: out += "s"; break;
      case TokenKind::Number: out += "n"; break;
      case TokenKind::Variable: out += "v"; break;
      case TokenKind::Placeholder: out += "p"; break;
      case TokenKind::LineComment: out += "lc"; break;
      case TokenKind::BlockComment: out += "bc"; break;
      case TokenKind::HintComment: out += "hint"; break;
      case TokenKind::ExecCommentOpen: out += "exec<"; break;
      case TokenKind::ExecCommentClose: out += "exec>"; break;
      case TokenKind::Operator: out += "op"; break;
      // Every kind without a case of its own ends up as "x", for instance the dot in "t.c", which
      // gives "w:t x:. w:c".
      default: out += "x"; break;
    }
    out += ':';
    out += t.text;
  }
  return out;
}

struct LexCase {
  Dialect dialect;
  std::string_view sql;
  std::string_view tokens;
};

}  // namespace

TEST(Lexer, DialectRules) {
  // Several rows differ only in dialect. A backslash escapes the quote in MySQL's 'it\'s', while
  // PostgreSQL ends 'C:\' at the second quote unless the string has an E prefix. "1--1" is two
  // minus operators in MySQL, where a comment needs a blank after the dashes, but "1--c" opens a
  // comment in PostgreSQL.
  const LexCase cases[] = {
      // doubled quotes and backslashes
      {Dialect::SQLite, "'it''s'", "s:'it''s'"},
      {Dialect::PostgreSQL, R"('C:\' x)", R"(s:'C:\' w:x)"},
      {Dialect::MySQL, R"('it\'s' x)", R"(s:'it\'s' w:x)"},
      {Dialect::PostgreSQL, R"(E'it\'s' x)", R"(s:E'it\'s' w:x)"},
      {Dialect::DuckDB, R"(e'a\'b')", R"(s:e'a\'b')"},
      {Dialect::SqlServer, "N'x' [a]]b] \"c\"", "s:N'x' q:[a]]b] q:\"c\""},
      // double quotes: identifier or string
      {Dialect::MySQL, "\"a\" `b`", "s:\"a\" q:`b`"},
      {Dialect::PostgreSQL, "\"a\"\"b\"", "q:\"a\"\"b\""},
      {Dialect::BigQuery, "\"\"\"a\"b\"\"\" r'\\'' `p-1.d.t`", "s:\"\"\"a\"b\"\"\" s:r'\\'' q:`p-1.d.t`"},
      {Dialect::Databricks, "\"x\" R'y'", "s:\"x\" s:R'y'"},
      {Dialect::SQLite, "[a b] `c`", "q:[a b] q:`c`"},
      {Dialect::Ansi, "[1]", "x:[ n:1 x:]"},
      // dollar quoting
      {Dialect::PostgreSQL, "$$a;b$$ $tag$ $$ ; $tag$ $1", "s:$$a;b$$ s:$tag$ $$ ; $tag$ p:$1"},
      {Dialect::DuckDB, "$x$;$x$", "s:$x$;$x$"},
      {Dialect::MySQL, "$$", "x:$ x:$"},
      // comments
      {Dialect::PostgreSQL, "/* a /* b */ c */ x", "bc:/* a /* b */ c */ w:x"},
      {Dialect::SQLite, "/* a /* b */ c", "bc:/* a /* b */ w:c"},
      {Dialect::SqlServer, "/* /* */ */x", "bc:/* /* */ */ w:x"},
      {Dialect::MySQL, "1--1", "n:1 op:- op:- n:1"},
      {Dialect::MySQL, "1+--1", "n:1 op:+ op:- op:- n:1"},
      {Dialect::MySQL, "1 -- c\n# d\n2", "n:1 lc:-- c lc:# d n:2"},
      {Dialect::PostgreSQL, "1--c\n2", "n:1 lc:--c n:2"},
      {Dialect::PostgreSQL, "a # b", "w:a op:# w:b"},
      {Dialect::ClickHouse, "a # b\n#!c\n#d\ne", "w:a lc:# b lc:#!c lc:#d w:e"},
      {Dialect::BigQuery, "a #b", "w:a lc:#b"},
      {Dialect::MySQL, "/*+ BKA(t) */ /*!50001 SELECT */", "hint:/*+ BKA(t) */ exec<:/*!50001 w:SELECT exec>:*/"},
      // variables, temp tables, operators
      {Dialect::MySQL, "@a @@global.x @'q'", "v:@a v:@@global x:. w:x v:@'q'"},
      {Dialect::SqlServer, "#tmp @v", "w:#tmp v:@v"},
      {Dialect::PostgreSQL, "a::int @> b", "w:a op::: w:int op:@> w:b"},
      {Dialect::PostgreSQL, "a<>-1", "w:a op:<>- n:1"},
      {Dialect::PostgreSQL, "a*/*c*/b", "w:a op:* bc:/*c*/ w:b"},
      {Dialect::SQLite, "?1 ? :x $y", "p:?1 p:? op:: w:x p:$y"},
      {Dialect::Ansi, "1.5e3 .5 0x1F t.c", "n:1.5e3 n:.5 n:0x1F w:t x:. w:c"},
      // non-ASCII words and blanks
      {Dialect::PostgreSQL, "\xC3\xA9t\xC3\xA9\xC2\xA0x", "w:\xC3\xA9t\xC3\xA9 w:x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(c.dialect, c.sql), c.tokens)
        << st::dialect_name(c.dialect) << ": " << c.sql;
  }
}

TEST(Lexer, UnterminatedConstructsFailStrictAndRunToEndLenient) {
  const std::pair<Dialect, std::string_view> cases[] = {
      {Dialect::SQLite, "SELECT 'abc"},     {Dialect::PostgreSQL, "SELECT \"abc"},
      {Dialect::PostgreSQL, "SELECT $$abc"}, {Dialect::PostgreSQL, "/* /* */"},
      {Dialect::SqlServer, "SELECT [abc"},  {Dialect::MySQL, "SELECT 'a\\'"},
      {Dialect::MySQL, "/*! SELECT 1"},     {Dialect::BigQuery, "'''abc''"},
      {Dialect::Databricks, "`abc"},        {Dialect::ClickHouse, "SELECT 'x\\"},
  };
  for (const auto& [d, sql] : cases) {
    EXPECT_FALSE(st::tokenize(d, sql)) << sql;
    auto lenient = st::tokenize(d, sql, st::LexMode::Lenient);
    // The result is dereferenced below, so a failure has to end the test here.
    ASSERT_TRUE(lenient) << sql;
    std::string joined;
    for (const auto& t : *lenient) joined += t.text;
    // Joining the tokens must give back the input byte for byte, including the unfinished tail.
    EXPECT_EQ(joined, sql);
  }
}

TEST(Lexer, LocationsCountCodePointsAndLineFeeds) {
  auto tokens = st::tokenize(Dialect::PostgreSQL, "\xC3\xA9\r\t'a\nb' x");
  ASSERT_TRUE(tokens);
  ASSERT_EQ(tokens->size(), 5u);
  const auto& word = (*tokens)[0];
  EXPECT_EQ(word.start, (st::Location{1, 1}));
  EXPECT_EQ(word.end, (st::Location{1, 2}));
  const auto& str = (*tokens)[2];
  EXPECT_EQ(str.kind, TokenKind::String);
  EXPECT_EQ(str.start, (st::Location{1, 4}));
  EXPECT_EQ(str.end, (st::Location{2, 3}));
  EXPECT_EQ((*tokens)[4].start, (st::Location{2, 4}));
}

TEST(Lexer, KeywordsIgnoreCaseAndNeverComeFromQuotes) {
  // Indexes 0, 2 and 4 are the words, with the blanks between them at 1 and 3. "sales" shows that
  // a plain word which is no keyword gives an empty result, like a quoted one.
  auto tokens = st::tokenize(Dialect::PostgreSQL, "sElEcT \"select\" sales");
  ASSERT_TRUE(tokens);
  EXPECT_EQ(st::keyword_of((*tokens)[0]), "SELECT");
  EXPECT_EQ(st::keyword_of((*tokens)[2]), "");
  EXPECT_EQ(st::keyword_of((*tokens)[4]), "");
}
