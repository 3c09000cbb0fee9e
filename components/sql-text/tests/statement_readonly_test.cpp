/*
 * Pins down the yes-or-no answer that statement_readonly gives for a whole text in one dialect. A
 * text with several statements is read-only only if all of them are, and one without statements
 * counts as read-only. Anything not recognised, or cut off in the middle of a construct, gets
 * false, so a true answer is the one that carries meaning. Since engines read the same words
 * differently, each row names its dialect, and a separate test feeds one text to two engines.
 */
#include <gtest/gtest.h>

#include <sql_text/commands.hpp>

namespace st = velmorine::sql_text;
using st::Dialect;

namespace {
// One row is one call; the views point at string literals, which outlive the table.
struct Case {
  Dialect dialect;
  // C++ escapes come on top of the SQL ones. The row written with 'a\\' reaches MySQL rules as
  // 'a\', where the quote is escaped, so the DELETE after it is still inside the string and the
  // text is read-only.
  std::string_view sql;
  bool readonly;
};
}  // namespace

TEST(StatementReadonly, Cases) {
  // EXPLAIN alone only plans, so "EXPLAIN DELETE FROM t" is true; with ANALYZE the inner statement
  // runs and decides the answer, also when ANALYZE stands in a parenthesised option list. INTO
  // depends on its target: a new table or a file gives false, a MySQL variable gives true. In SQL
  // Server a new statement may begin without a semicolon, so "SELECT 1 DELETE FROM t" must be seen
  // as two, yet FETCH NEXT after OFFSET 5 ROWS is still part of the SELECT.
  const Case cases[] = {
      {Dialect::SQLite, "SELECT 1; SELECT 2", true},
      {Dialect::SQLite, "SELECT 1; DELETE FROM t", false},
      {Dialect::SQLite, "", true},
      {Dialect::SQLite, ";;", true},
      {Dialect::SQLite, "  -- only a comment\n/* and another */", true},
      {Dialect::SQLite, "SELEC 1", false},
      {Dialect::SQLite, "PRAGMA table_info(t)", false},
      {Dialect::SQLite, "SELECT (1", false},
      {Dialect::SQLite, "SELECT 'unterminated", false},
      {Dialect::SQLite, "select a, b from t where x in (select y from u) order by 1 limit 5", true},
      {Dialect::SQLite, "VALUES (1), (2)", true},
      {Dialect::SQLite, "(SELECT 1) UNION ALL (SELECT 2)", true},
      {Dialect::SQLite, "SELECT 1 UNION SELECT 2 EXCEPT SELECT 3", true},
      {Dialect::SQLite, "WITH x AS (SELECT 1) SELECT * FROM x", true},
      {Dialect::SQLite, "EXPLAIN QUERY PLAN SELECT * FROM t", true},
      {Dialect::SQLite, "EXPLAIN DELETE FROM t", true},
      {Dialect::SQLite, "SELECT replace(name, 'a', 'b') FROM t", true},
      {Dialect::SQLite, "SELECT t.delete FROM t", true},
      {Dialect::SQLite, "SELECT \"update\" FROM t", true},
      {Dialect::SQLite, "SELECT 'DELETE FROM t'", true},
      {Dialect::SQLite, "INSERT INTO t VALUES (1)", false},
      {Dialect::SQLite, "CREATE TABLE t (a int)", false},
      {Dialect::SQLite, "BEGIN", false},
      // PostgreSQL: EXPLAIN ANALYZE runs its statement; data-modifying CTEs; SELECT INTO
      {Dialect::PostgreSQL, "EXPLAIN ANALYZE DELETE FROM t", false},
      {Dialect::PostgreSQL, "EXPLAIN (ANALYZE, BUFFERS) UPDATE t SET a = 1", false},
      {Dialect::PostgreSQL, "EXPLAIN ANALYZE SELECT * FROM t", true},
      {Dialect::PostgreSQL, "EXPLAIN DELETE FROM t", true},
      {Dialect::PostgreSQL, "EXPLAIN (FORMAT JSON, COSTS OFF) SELECT 1", true},
      {Dialect::PostgreSQL, "EXPLAIN VERBOSE SELECT 1", true},
      {Dialect::PostgreSQL, "EXPLAIN", false},
      {Dialect::PostgreSQL, "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false},
      {Dialect::PostgreSQL, "WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x", false},
      {Dialect::PostgreSQL, "SELECT * INTO new_table FROM t", false},
      {Dialect::PostgreSQL, "SELECT * FROM t FOR UPDATE", true},
      {Dialect::PostgreSQL, "SELECT * FROM t FOR NO KEY UPDATE SKIP LOCKED", true},
      {Dialect::PostgreSQL, "TABLE t", true},
      {Dialect::PostgreSQL, "SELECT $$DELETE$$", true},
      {Dialect::PostgreSQL, "SELECT 1 /* ; DELETE FROM t */", true},
      {Dialect::PostgreSQL, "SHOW search_path", true},
      {Dialect::PostgreSQL, "SHOW ALL", true},
      {Dialect::PostgreSQL, "SHOW", false},
      {Dialect::PostgreSQL, "FETCH NEXT FROM c", true},
      {Dialect::PostgreSQL, "FETCH FORWARD 5 IN c", true},
      {Dialect::PostgreSQL, "CLOSE ALL", true},
      {Dialect::PostgreSQL, "SET search_path = x", false},
      {Dialect::PostgreSQL, "COPY t TO STDOUT", false},
      {Dialect::PostgreSQL, "SELECT a[1], b::text FROM t", true},
      // MySQL: INTO OUTFILE writes a file, INTO @var does not; executable comments are code
      {Dialect::MySQL, "SELECT * FROM t INTO OUTFILE '/tmp/x'", false},
      {Dialect::MySQL, "SELECT * FROM t INTO DUMPFILE '/tmp/x'", false},
      {Dialect::MySQL, "SELECT a INTO @v FROM t", true},
      {Dialect::MySQL, "SELECT 1 /*! INTO OUTFILE '/tmp/x' */", false},
      {Dialect::MySQL, "SELECT 1 /*!50001 , 2 */", true},
      {Dialect::MySQL, "/*!40101 SET NAMES utf8 */", false},
      {Dialect::MySQL, "SELECT 1 /* DELETE */", true},
      {Dialect::MySQL, "SHOW TABLES", true},
      {Dialect::MySQL, "SHOW FULL COLUMNS FROM t LIKE 'a%'", true},
      {Dialect::MySQL, "SHOW CREATE TABLE t", true},
      {Dialect::MySQL, "SHOW GLOBAL STATUS", true},
      {Dialect::MySQL, "DESCRIBE t", true},
      {Dialect::MySQL, "DESC db.t col", true},
      {Dialect::MySQL, "EXPLAIN t", true},
      {Dialect::MySQL, "EXPLAIN FORMAT=JSON SELECT 1", true},
      {Dialect::MySQL, "EXPLAIN ANALYZE SELECT 1", true},
      {Dialect::MySQL, "EXPLAIN ANALYZE INSERT INTO t VALUES (1)", false},
      {Dialect::MySQL, "USE sales", true},
      {Dialect::MySQL, "USE `my db`", true},
      {Dialect::MySQL, "USE a b", false},
      {Dialect::MySQL, "SELECT * FROM t USE INDEX (i) LOCK IN SHARE MODE", true},
      {Dialect::MySQL, "SELECT insert('abc', 1, 1, 'x'), if(a, 1, 2) FROM t", true},
      {Dialect::MySQL, "REPLACE INTO t VALUES (1)", false},
      {Dialect::MySQL, "SELECT truncate(1.25, 1)", true},
      {Dialect::MySQL, "TRUNCATE t", false},
      {Dialect::MySQL, "SELECT 'a\\'; DELETE FROM t; -- '", true},
      // SQL Server runs statements without separators
      {Dialect::SqlServer, "SELECT 1 DELETE FROM t", false},
      {Dialect::SqlServer, "SELECT 1 EXEC sp_who", false},
      {Dialect::SqlServer, "SELECT 1 EXEC('DROP TABLE t')", false},
      {Dialect::SqlServer, "SELECT 1 IF (1 = 1) THROW 50000, 'x', 1", false},
      {Dialect::SqlServer, "SELECT * INTO #tmp FROM t", false},
      {Dialect::SqlServer, "SELECT TOP 5 [a b] FROM dbo.t WITH (NOLOCK) ORDER BY 1", true},
      {Dialect::SqlServer, "SELECT * FROM t ORDER BY a OFFSET 5 ROWS FETCH NEXT 5 ROWS ONLY", true},
      {Dialect::SqlServer, "SELECT 1 FETCH NEXT FROM c", false},
      {Dialect::SqlServer, "FETCH NEXT FROM c INTO @a, @b", true},
      {Dialect::SqlServer, "OPEN c", true},
      {Dialect::SqlServer, "OPEN c DROP TABLE t", false},
      {Dialect::SqlServer, "OPEN c THROW 50000, 'x', 1", false},
      {Dialect::SqlServer, "USE [master]", true},
      {Dialect::SqlServer, "SELECT open FROM t", false},
      // other dialects
      {Dialect::ClickHouse, "SELECT count() FROM t FINAL SETTINGS max_threads = 1", true},
      {Dialect::ClickHouse, "EXPLAIN PLAN header = 1 SELECT 1", true},
      {Dialect::ClickHouse, "EXPLAIN ESTIMATE SELECT 1", true},
      {Dialect::ClickHouse, "SELECT 1 INTO OUTFILE 'x'", false},
      {Dialect::ClickHouse, "SELECT open, close FROM candles", true},
      {Dialect::ClickHouse, "DESCRIBE TABLE t", true},
      {Dialect::DuckDB, "DESCRIBE SELECT 1", true},
      {Dialect::DuckDB, "EXPLAIN ANALYZE SELECT 1", true},
      {Dialect::DuckDB, "EXPLAIN ANALYZE CREATE TABLE t AS SELECT 1", false},
      {Dialect::Databricks, "SELECT * FROM t CLUSTER BY a", true},
      {Dialect::Databricks, "LIST '/Volumes/x'", true},
      {Dialect::Databricks, "DESCRIBE EXTENDED t", true},
      {Dialect::Databricks, "USE CATALOG main", true},
      {Dialect::BigQuery, "SELECT * FROM `p.d.t` WHERE x = @param", true},
      {Dialect::BigQuery, "SELECT 1 # DELETE FROM t", true},
      {Dialect::Ansi, "EXPLAIN (TYPE DISTRIBUTED) SELECT 1", true},
      {Dialect::Ansi, "EXPLAIN ANALYZE VERBOSE DELETE FROM t", false},
      {Dialect::Ansi, "SHOW SCHEMAS FROM hive", true},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the message names the dialect and
    // the text, since the two booleans alone would not tell which row failed.
    EXPECT_EQ(st::statement_readonly(c.dialect, c.sql), c.readonly)
        << st::dialect_name(c.dialect) << ": " << c.sql;
  }
}

// Both calls get the same text, so only the comment rule can change the answer. With nesting the
// depth goes 1, 2, then back to 1 at the first close and 0 at the second, which leaves just
// "SELECT 1". Without nesting the first close ends the comment and the DELETE follows as a
// statement.
TEST(StatementReadonly, NestedCommentsFollowTheEngine) {
  // PostgreSQL nests comments: the DELETE is inside the comment
  EXPECT_TRUE(st::statement_readonly(Dialect::PostgreSQL, "/* /* */ DELETE FROM t; */ SELECT 1"));
  // SQLite does not: the DELETE is code
  EXPECT_FALSE(st::statement_readonly(Dialect::SQLite, "/* /* */ DELETE FROM t; */ SELECT 1"));
}
