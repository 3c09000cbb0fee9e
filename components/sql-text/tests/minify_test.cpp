#include <gtest/gtest.h>

#include <sql_text/commands.hpp>

#include "lexer_core.hpp"
#include "support/corpus.hpp"
#include "support/token_sequence.hpp"

namespace st = velmorine::sql_text;
using st::Dialect;

TEST(Minify, EdgeCases) {
  struct Case { Dialect d; std::string_view sql; std::string_view expected; };
  const Case cases[] = {
      {Dialect::SQLite, "  \n\t\n ", ""},
      {Dialect::SQLite, "\xC2\xA0\n", ""},
      {Dialect::SQLite, "-- only a comment", "-- only a comment"},
      {Dialect::SQLite, " /* c */ ; ", " /* c */ ; "},
      {Dialect::SQLite, "select 1;\n\n select\n  2", "SELECT 1;\nSELECT 2;"},
      {Dialect::SQLite, "select a , b from t -- c\n where x = 'a  b' ;", "SELECT a, b FROM t WHERE x = 'a  b';"},
      {Dialect::PostgreSQL, "select t.x::int, count(*), -1, a - -1 from s.t where y in (1,2)",
       "SELECT t.x::int, count(*), -1, a - -1 FROM s.t WHERE y IN (1, 2);"},
      {Dialect::PostgreSQL, "select a.\"from\", t.select from t", "SELECT a.\"from\", t.select FROM t;"},
      {Dialect::PostgreSQL, "SELECT 1 .5, x.y, 1 . x", "SELECT 1 .5, x.y, 1 .x;"},
      {Dialect::MySQL, "select /*+ BKA(t) */ a from t /*!50001 where b = 1 */",
       "SELECT /*+ BKA(t) */ a FROM t /*!50001 WHERE b = 1 */;"},
      {Dialect::MySQL, "select insert('a', 1, 1, 'b'), user from user", "SELECT insert('a', 1, 1, 'b'), user FROM user;"},
      {Dialect::ClickHouse, "select and(a, b), if(c, 1, 2) from t", "SELECT and(a, b), if(c, 1, 2) FROM t;"},
      // rejected by the recogniser: the formatter's single-line output
      {Dialect::SQLite, "selec a from t; selec b", "selec a FROM t;\n\nselec b"},
      {Dialect::SQLite, "selec a -- note\nfrom t", "selec a -- note\nFROM t"},
      {Dialect::SQLite, "select (1", "SELECT ( 1"},
      {Dialect::SQLite, "select 'open", "SELECT 'open"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(st::minify(c.d, c.sql), c.expected) << st::dialect_name(c.d) << ": " << c.sql;
  }
}

TEST(Minify, KeepsTheTokenSequenceOfRealScripts) {
  for (const auto& script : st::testing::corpus()) {
    const std::string out = st::minify(script.dialect, script.sql);
    const auto& traits = st::detail::traits_of(script.dialect);
    EXPECT_EQ(st::testing::code_statements(traits, out),
              st::testing::code_statements(traits, script.sql))
        << st::dialect_name(script.dialect) << "\n" << out;
  }
}
