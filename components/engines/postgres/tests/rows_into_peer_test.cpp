// Rows handed to a sink as they arrive against the same query's whole
// result, on the real server: the same rows, columns, counts and errors, for
// built-in types, a type that needs a lookup first, several statements, and
// a statement the server stops after some rows.
#include <database/run.hpp>
#include <engines/postgres/postgres.hpp>
#include <test_support/peers.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace velmorine;
using namespace velmorine::engines::postgres;

namespace {

pgsq::PgsqConfig peer() {
  auto c = pgsq::pgsq_config_default();
  c.host = test_support::env("VELMORINE_PG_HOST").value_or("127.0.0.1");
  c.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_PG_PORT").value_or("5432")));
  c.user = "velmorine";
  c.password = test_support::env("VELMORINE_PG_PASSWORD").value_or("");
  c.database = test_support::env("VELMORINE_PG_DATABASE").value_or("velmorine");
  c.ssl_mode = pgsq::PostgresTlsMode::Disabled;
  c.blocking_pool = &test_support::test_runtime().blocking_pool();
  return c;
}

struct Collect final : database::RowSink {
  cell::Rows rows;
  void add_row(const cell::Row& row) override { rows.push_back(row); }
};

}  // namespace

TEST(PostgresRowsIntoPeer, SameAnswerAsTheWholeResult) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto opened = test_support::run_task(postgres_open(peer()));
  ASSERT_TRUE(opened) << opened.error().message();
  const PostgresConnection conn = std::move(*opened);
  const std::string schema = "rows_into_" + std::to_string(::getpid());
  ASSERT_TRUE(test_support::run_task(postgres_execute(
      conn, "CREATE SCHEMA " + schema + "; CREATE TYPE " + schema + ".mood AS ENUM ('sad', 'ok');")));

  const std::string queries[] = {
      // Enough rows for many reads and raw blocks, of the types the decoder converts.
      "SELECT g, g::text, g * 1.5::float8, md5(g::text)::bytea, g % 3 = 0, ('{\"k\": ' || g || '}')::jsonb, "
      "NULLIF(g % 5, 0) FROM generate_series(1, 200000) g",
      "SELECT 'ok'::" + schema + ".mood AS m, 1 AS n",  // a type the connection looks up first
      "SELECT 1 AS a; SELECT 2 AS b, 3 AS c",           // the first row set only
      "DROP TABLE IF EXISTS t_into; CREATE TEMP TABLE t_into (x int); INSERT INTO t_into VALUES (1), (2); SELECT * FROM t_into",
      "SELECT 1 / (g - 150000) FROM generate_series(1, 200000) g",  // stopped by the server
      "SELECT 1 WHERE false",
      "",
  };
  for (const auto& sql : queries) {
    auto whole = test_support::run_task(postgres_query_cursor(conn, sql));
    std::optional<cell::Rows> whole_rows;
    if (whole) {
      auto rows = database::collect_rows(std::move(whole->rows));
      ASSERT_TRUE(rows) << sql << ": " << rows.error().message();
      whole_rows = std::move(*rows);
    }
    Collect sink;
    auto into = test_support::run_task(postgres_query_into(conn, sql, sink));
    ASSERT_EQ(whole.has_value(), into.has_value()) << sql;
    if (!whole) {
      EXPECT_EQ(into.error().message(), whole.error().message()) << sql;
      continue;
    }
    EXPECT_EQ(into->columns, whole->columns) << sql;
    EXPECT_EQ(into->rows_affected, whole->rows_affected) << sql;
    EXPECT_EQ(sink.rows.size(), whole_rows->size()) << sql;
    EXPECT_TRUE(sink.rows == *whole_rows) << sql;

    auto selected = test_support::run_task(postgres_select(conn, sql));
    Collect select_sink;
    auto select_into = test_support::run_task(postgres_select_into(conn, sql, select_sink));
    ASSERT_TRUE(selected && select_into) << sql;
    EXPECT_TRUE(select_sink.rows == *selected) << sql;
  }
  EXPECT_TRUE(test_support::run_task(postgres_execute(conn, "DROP SCHEMA " + schema + " CASCADE")));
}
