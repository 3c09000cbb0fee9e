/*
 * Checks minify in two ways. Fixed inputs are compared with their exact output, which pins down
 * spacing, keyword case and the closing semicolons. Scripts from the shared corpus are compared by
 * their code tokens per statement instead, so layout may change there but content may not.
 */
#include <gtest/gtest.h>

#include <sql_text/commands.hpp>

#include "lexer_core.hpp"
#include "support/corpus.hpp"
#include "support/token_sequence.hpp"

namespace st = velmorine::sql_text;
using st::Dialect;

TEST(Minify, EdgeCases) {
  struct Case { Dialect d; std::string_view sql; std::string_view expected; };
  // Accepted statements lose their ordinary comments, gain a missing final semicolon and are
  // joined by one line feed, so "select 1;" followed by "select 2" ends as two lines. Hints and
  // executable comments stay, since they affect what MySQL runs. Text with no statement is either
  // empty, when it is all blank, or returned unchanged, when it holds a comment. In the rejected
  // row with a note, the line feed after the comment must survive, or "FROM t" would become part
  // of it.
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

// The kind of script the speed of minify is measured on: a report's
// statements with comments between them, in every dialect the same text,
// statement after statement (the second copy is rendered after the first).
TEST(Minify, RendersAReportScriptExactly) {
  // The semicolon inside 'a;b' must not split the INSERT, and the comments before and between the
  // statements must vanish.
  constexpr std::string_view kReport = R"sql(-- report of the day
SELECT u.id, u.name, count(o.id) AS orders, sum(o.total) AS revenue,
       CASE WHEN sum(o.total) > 1000 THEN 'gold' WHEN sum(o.total) > 100 THEN 'silver' ELSE 'none' END AS tier
FROM users u LEFT JOIN orders o ON o.user_id = u.id AND o.state <> 'cancelled'
WHERE u.created_at >= '2024-01-01' AND (u.country IN ('DE', 'FR', 'IT') OR u.vip = 1)
GROUP BY u.id, u.name HAVING count(o.id) > 2 ORDER BY revenue DESC LIMIT 100;
/* refresh the summary */
insert into summary (day, users, revenue) select date('now'), count(*), sum(total) from orders where note = 'a;b';
UPDATE users SET last_seen = datetime('now'), visits = visits + 1 WHERE id IN (SELECT user_id FROM sessions WHERE active = 1);
)sql";
  // Whether a blank stands before a parenthesis depends on what comes ahead of it: "IN (" keeps
  // one, while "AND(" and "summary(" have none.
  constexpr std::string_view kMinified =
      "SELECT u.id, u.name, count(o.id) AS orders, sum(o.total) AS revenue, CASE WHEN sum(o.total) > 1000 THEN "
      "'gold' WHEN sum(o.total) > 100 THEN 'silver' ELSE 'none' END AS tier FROM users u LEFT JOIN orders o ON "
      "o.user_id = u.id AND o.state <> 'cancelled' WHERE u.created_at >= '2024-01-01' AND(u.country IN ('DE', "
      "'FR', 'IT') OR u.vip = 1) GROUP BY u.id, u.name HAVING count(o.id) > 2 ORDER BY revenue DESC LIMIT 100;\n"
      "INSERT INTO summary(day, users, revenue) SELECT date('now'), count(*), sum(total) FROM orders WHERE note = "
      "'a;b';\n"
      "UPDATE users SET last_seen = datetime('now'), visits = visits + 1 WHERE id IN (SELECT user_id FROM sessions "
      "WHERE active = 1);";
  // The report ends with a line feed, so the second copy's leading comment starts on a fresh line.
  // The minified text has no such ending, which is why one is added between the copies below.
  const std::string twice = std::string(kReport) + std::string(kReport);
  const std::string expected = std::string(kMinified) + "\n" + std::string(kMinified);
  // The cast relies on the enumerators running from 0 without gaps and on DuckDB being the last;
  // one added after it would not be covered.
  for (int d = 0; d <= static_cast<int>(Dialect::DuckDB); ++d) {
    const auto dialect = static_cast<Dialect>(d);
    EXPECT_EQ(st::minify(dialect, twice), expected) << st::dialect_name(dialect);
  }
}

TEST(Minify, KeepsTheTokenSequenceOfRealScripts) {
  for (const auto& script : st::testing::corpus()) {
    const std::string out = st::minify(script.dialect, script.sql);
    // Both sides are scanned with the script's own dialect, because the same text can split into
    // different tokens under another one.
    const auto& traits = st::detail::traits_of(script.dialect);
    EXPECT_EQ(st::testing::code_statements(traits, out),
              st::testing::code_statements(traits, script.sql))
        << st::dialect_name(script.dialect) << "\n" << out;
  }
}
