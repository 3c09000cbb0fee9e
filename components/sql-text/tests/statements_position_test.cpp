/*
 * Checks statements_position by table: each row gives a script, sometimes its dialect, and either
 * the exact positions or only the number of statements expected. The positions helper unwraps the
 * result for rows that must succeed, while the checks for unterminated text call
 * statements_position directly, because there the failed result is what matters. Exact positions
 * pin down the line and column rules; a count is enough where the question is whether a semicolon
 * ends a statement.
 */
#include <gtest/gtest.h>

#include <sql_text/commands.hpp>

namespace st = velmorine::sql_text;
using st::Dialect;
using P = st::StatementPosition;
// End column of the last statement in each expected list, with or without a closing semicolon. An
// earlier statement ends one column past its semicolon, so "SELECT 1;" with more statements after
// it ends at column 10.
constexpr std::uint64_t kEnd = st::kLastEndColumn;

namespace {

// A failure is reported here and turned into an empty list, so the caller's loop goes on to its
// other rows. A row that expects no statements still fails then, through the EXPECT_TRUE.
std::vector<P> positions(Dialect d, std::string_view sql) {
  auto r = st::statements_position(d, sql);
  EXPECT_TRUE(r) << sql;
  return r ? *r : std::vector<P>{};
}

}  // namespace

TEST(StatementsPosition, EdgeCases) {
  struct Case { std::string_view sql; std::vector<P> expected; };
  // Columns count code points, not bytes: the two-byte character before the first semicolon fills
  // column 1, the semicolon column 2, so that statement ends at 3 and the next starts there. A
  // semicolon on its own line moves the end to that line, hence {1, 3, 3, 2}. A lone semicolon
  // counts as a statement in "SELECT 1; ;" but not in "SELECT 1;;".
  const Case cases[] = {
      {"SELECT 1;\nSELECT 2", {{1, 1, 1, 10}, {2, 1, 2, kEnd}}},
      {"SELECT 1;", {{1, 1, 1, kEnd}}},
      {"", {}},
      {"   \n\t ", {}},
      {";", {}},
      {"SELECT 1;;", {{1, 1, 1, kEnd}}},
      {"SELECT 1; ;", {{1, 1, 1, 10}, {1, 11, 1, kEnd}}},
      {"SELECT 1; -- done", {{1, 1, 1, kEnd}}},
      {"\xC3\xA9;SELECT 1", {{1, 1, 1, 3}, {1, 3, 1, kEnd}}},
      {"/* x */ \xE2\x82\xAC SELECT 1", {{1, 9, 1, kEnd}}},
      {"  SELECT\n  1\n;\n\n  SELECT 2;  ", {{1, 3, 3, 2}, {5, 3, 5, kEnd}}},
      {"SELECT ';' AS a; SELECT \"x;y\"", {{1, 1, 1, 17}, {1, 18, 1, kEnd}}},
  };
  for (const auto& c : cases) EXPECT_EQ(positions(Dialect::SQLite, c.sql), c.expected) << c.sql;
}

TEST(StatementsPosition, DialectQuotingDecidesTheBoundaries) {
  struct Case { Dialect d; std::string_view sql; std::size_t count; };
  const Case cases[] = {
      {Dialect::PostgreSQL, "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; SELECT 2; $$ LANGUAGE sql; SELECT f()", 2},
      {Dialect::SQLite, "SELECT $$ ; $$", 2},
      {Dialect::PostgreSQL, "/* a /* ; */ ; */ SELECT 1", 1},
      {Dialect::MySQL, "/* a /* */ ; SELECT 1 */", 2},
      {Dialect::MySQL, "SELECT 'a\\';b'; SELECT 2", 2},
      {Dialect::PostgreSQL, "SELECT 'a\\'; SELECT 'b'", 2},
      {Dialect::MySQL, "SELECT 1 # ; comment\n; SELECT 2", 2},
      {Dialect::SqlServer, "SELECT [a;b] FROM t; SELECT 2", 2},
      {Dialect::BigQuery, "SELECT '''a;b'''; SELECT 2", 2},
      {Dialect::Databricks, "SELECT `a;b`; SELECT \"c;d\"", 2},
      {Dialect::DuckDB, "SELECT $q$;$q$; SELECT 2", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(positions(c.d, c.sql).size(), c.count) << st::dialect_name(c.d) << ": " << c.sql;
  }
}

TEST(StatementsPosition, UnterminatedTextFails) {
  for (std::string_view sql : {"SELECT 'abc", "SELECT 1; /* open", "SELECT \"x"}) {
    auto r = st::statements_position(Dialect::PostgreSQL, sql);
    EXPECT_FALSE(r) << sql;
  }
  // Kept out of the loop because the bracket opens a quoted name in SqlServer, not in PostgreSQL.
  EXPECT_FALSE(st::statements_position(Dialect::SqlServer, "SELECT [x"));
}

// Semicolons inside bodies, and script lines that are not SQL. The outside
// clients' own answers for such texts are checked by the psql and
// sqlite3_complete corpus tests; these are the cases in brief.
TEST(StatementsPosition, BodiesStayWholeAsTheEnginesClientsKeepThem) {
  struct Case { Dialect d; std::string_view sql; std::size_t count; };
  // BEGIN and END need context. BEGIN followed by a semicolon opens a transaction, so those rows
  // count three statements, and the END of a CASE, IF, LOOP or WHILE must not close the body
  // around it. In SQLite a non-breaking space joins onto END as part of the word, so that trigger
  // never closes and swallows the SELECT. For psql, \gset ends a query without a semicolon, and
  // COPY data runs up to the \. line.
  const Case cases[] = {
      {Dialect::PostgreSQL, "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; END; SELECT f()", 2},
      {Dialect::PostgreSQL,
       "CREATE OR REPLACE PROCEDURE p() LANGUAGE sql BEGIN ATOMIC INSERT INTO t VALUES (1);\n"
       "UPDATE t SET a = CASE WHEN a > 0 THEN 1 ELSE 2 END; END; CALL p()", 2},
      {Dialect::PostgreSQL, "CREATE RULE r AS ON INSERT TO t DO ALSO (SELECT 1; SELECT 2); SELECT 3", 2},
      {Dialect::PostgreSQL, "BEGIN; SELECT 1; END;", 3},
      {Dialect::PostgreSQL, "COPY t (a, b) FROM stdin;\n1\t'x\n2\t\\N\n\\.\nSELECT 1;", 2},
      {Dialect::PostgreSQL, "COPY (SELECT 1 FROM stdin) TO STDOUT;\nSELECT 1;", 2},
      {Dialect::PostgreSQL, "SELECT 1 AS x \\gset\nSELECT :x;", 2},
      {Dialect::PostgreSQL, "\\copy t from stdin\n1\t'\n\\.\nSELECT 1;", 1},
      {Dialect::PostgreSQL, "\\echo it's\n\\set v 'a;b' \\\\ SELECT 1; SELECT 2", 2},
      {Dialect::DuckDB, "SELECT 1 \\g", 1},
      {Dialect::SQLite,
       "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET a = 'END'; SELECT CASE WHEN 1 THEN 2 END; END; SELECT 1", 2},
      {Dialect::SQLite, "CREATE TEMP TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END; SELECT 1", 2},
      {Dialect::SQLite, "EXPLAIN CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END; SELECT 1", 2},
      {Dialect::SQLite, "SELECT 1; END; SELECT 2", 3},
      {Dialect::SQLite, "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1; END\xC2\xA0; SELECT 1", 1},
      {Dialect::MySQL,
       "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN IF NEW.a < 0 THEN SET NEW.a = 0; END IF;\n"
       "SET NEW.b = 'END'; END; SELECT 1", 2},
      {Dialect::MySQL,
       "CREATE DEFINER=`root`@`%` PROCEDURE p(IN begin_at INT) BEGIN DECLARE x INT DEFAULT 0;\n"
       "l1: LOOP SET x = x + 1; IF x > 3 THEN LEAVE l1; END IF; END LOOP l1;\n"
       "SELECT CASE x WHEN 4 THEN 'four' END; WHILE x > 0 DO SET x = x - 1; END WHILE; END; CALL p(1)", 2},
      {Dialect::MySQL, "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW IF NEW.a < 0 THEN SET NEW.a = 0; END IF; SELECT 1", 2},
      {Dialect::MySQL, "CREATE FUNCTION f() RETURNS INT DETERMINISTIC RETURN IF(1, 2, 3); SELECT 1", 2},
      {Dialect::MySQL, "CREATE FUNCTION f(a INT) RETURNS INT BEGIN RETURN CASE WHEN a THEN IF(a, 1, 2) END; END; SELECT 1", 2},
      {Dialect::MySQL, "BEGIN NOT ATOMIC SELECT 1; SELECT 2; END; SELECT 3", 2},
      {Dialect::MySQL, "BEGIN; SELECT 1; COMMIT;", 3},
      {Dialect::MySQL, "CREATE PROCEDURE p() SELECT 1; SELECT 2", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(positions(c.d, c.sql).size(), c.count) << st::dialect_name(c.d) << ": " << c.sql;
  }
}

TEST(StatementsPosition, ScriptLinesThatAreNotSqlBelongToNoStatement) {
  EXPECT_EQ(positions(Dialect::PostgreSQL, "\\restrict abc\nSELECT 1;\n\\unrestrict abc\n"),
            (std::vector<P>{{2, 1, 2, kEnd}}));
  // "COPY t FROM stdin;" is 18 characters long, so it ends at column 19. The data row and the \.
  // line lie between the two statements and belong to neither, even though the row holds an
  // unpaired quote.
  EXPECT_EQ(positions(Dialect::PostgreSQL, "COPY t FROM stdin;\na\t'b\n\\.\nSELECT 1;"),
            (std::vector<P>{{1, 1, 1, 19}, {4, 1, 4, kEnd}}));
  // a meta-command's quoted argument may end the text after a backslash
  EXPECT_EQ(positions(Dialect::PostgreSQL, "\\echo 'x\\"), std::vector<P>{});
  // elsewhere a backslash is no meta-command: the quote after it still opens a string
  EXPECT_FALSE(st::statements_position(Dialect::SQLite, "\\echo it's\nSELECT 1;"));
}
