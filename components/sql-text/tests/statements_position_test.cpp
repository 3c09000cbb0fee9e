#include <gtest/gtest.h>

#include <sql_text/commands.hpp>

namespace st = velmorine::sql_text;
using st::Dialect;
using P = st::StatementPosition;
constexpr std::uint64_t kEnd = st::kLastEndColumn;

namespace {

std::vector<P> positions(Dialect d, std::string_view sql) {
  auto r = st::statements_position(d, sql);
  EXPECT_TRUE(r) << sql;
  return r ? *r : std::vector<P>{};
}

}  // namespace

TEST(StatementsPosition, EdgeCases) {
  struct Case { std::string_view sql; std::vector<P> expected; };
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
  EXPECT_FALSE(st::statements_position(Dialect::SqlServer, "SELECT [x"));
}
