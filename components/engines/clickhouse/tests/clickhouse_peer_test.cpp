// ClickHouse against the real engine: chDB behind a loopback HTTP interface
// (tests/peers/chdb.sh). Every command of the engine, a table of awkward
// types read back cell by cell, NULLs of every nullable type apart from
// texts that look like them, and the server's own error texts.
#include "support/run.hpp"

#include <engines/clickhouse/clickhouse.hpp>
#include <engines/clickhouse/query.hpp>
#include <database/run.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <test_support/query_output.hpp>

namespace velmorine::engines::clickhouse {
namespace {

using cell::CellValue;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using testing::run_task;

// Built on the first call and then shared by the tests of this program, so the adapters are
// registered once. Callers get it const and cannot add to it.
const database::EngineRegistry& registry() {
  static database::EngineRegistry r = [] {
    database::EngineRegistry reg;
    register_adapters(reg);
    return reg;
  }();
  return r;
}

// Connection settings come from the environment, and each call returns a fresh record that a test
// may alter. An unset user stays empty, as does the database unless one is passed, which leaves
// both to the engine's defaults. A port variable that is set but holds no number makes std::stoi
// throw.
ConnectionConfig peer_config(std::string database = "") {
  connection_config::ClickHouseConfig c;
  c.host = "127.0.0.1";
  c.port = static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_CLICKHOUSE_PORT").value_or("0")));
  c.user = test_support::env("VELMORINE_CLICKHOUSE_USER").value_or("");
  c.password = test_support::env("VELMORINE_CLICKHOUSE_PASSWORD").value_or("");
  c.database = std::move(database);
  return ConnectionConfig::of<ConnectionKind::ClickHouse>(std::move(c));
}

// Goes straight to clickhouse_connect and past the registry, so tests can see column types and
// ClickHouseError itself. The defaults of clickhouse_options do not apply on this way, which is
// why the database is named here.
ClickHouseClient peer_client() {
  auto& c = peer_config().get<ConnectionKind::ClickHouse>();
  ClickHouseOptions o;
  o.host = c.host;
  o.port = *c.port;
  o.user = c.user;
  o.password = c.password;
  o.database = "default";
  auto client = clickhouse_connect(std::move(o));
  // The ASSERT macros need a function returning void, so a failed connect ends the whole test
  // program instead of one test.
  if (!client) std::abort();
  return std::move(*client);
}

// Runs one statement to its end. The client is taken by reference because clickhouse_query records
// session state in it: after the first success later statements send session_check=1 in place of
// the database.
Result<cell::QueryOutput, ClickHouseError> run(ClickHouseClient& client, std::string sql) {
  return run_task(clickhouse_query(client, std::move(sql)));
}

// Stored as real data in String columns, where it must stay distinct from a NULL.
const std::string null_sign = "\xE1\xB4\xBA\xE1\xB5\x81\xE1\xB4\xB8\xE1\xB4\xB8";
const double inf = std::numeric_limits<double>::infinity();

// One round trip: the expression goes into a SELECT, and both the type name reported by the server
// and the converted cell are compared.
struct TypeCase {
  std::string expr;      // one SELECT expression
  std::string datatype;  // the column type the engine names
  CellValue want;
};

// Covers the way from SQL to cell, so a change in the server's type names or JSON output shows up
// here as well as one in the conversion. Wide integers, decimals, dates and arrays are expected as
// text, which keeps their digits as the server wrote them. LowCardinality(Nullable(UInt32)) also
// gives the text "5", unlike a plain Nullable(Int64), which gives the number 7.
TEST(ClickHousePeer, CellsOfEveryKind) {
  VELMORINE_PEER("VELMORINE_CLICKHOUSE_PORT");
  // Backslashes pass through two levels of escaping. The C++ literal with four of them sends two
  // to the server, whose SQL string then holds one, so the wanted cell is a single backslash
  // followed by N. The infinities need the quote-denormals setting that statement_url adds,
  // because the server otherwise writes them as null.
  const std::vector<TypeCase> cases = {
      {"CAST(NULL AS Nullable(String))", "Nullable(String)", CellValue()},
      {"CAST('" + null_sign + "' AS Nullable(String))", "Nullable(String)", CellValue(null_sign)},
      {"CAST(NULL AS LowCardinality(Nullable(String)))", "LowCardinality(Nullable(String))", CellValue()},
      {"CAST('" + null_sign + "' AS LowCardinality(Nullable(String)))", "LowCardinality(Nullable(String))",
       CellValue(null_sign)},
      {"CAST(NULL AS LowCardinality(Nullable(UInt32)))", "LowCardinality(Nullable(UInt32))", CellValue()},
      {"CAST(5 AS LowCardinality(Nullable(UInt32)))", "LowCardinality(Nullable(UInt32))", CellValue("5")},
      {"NULL", "Nullable(Nothing)", CellValue()},
      {"CAST(NULL AS Nullable(UInt64))", "Nullable(UInt64)", CellValue()},
      {"CAST('NULL' AS Nullable(String))", "Nullable(String)", CellValue("NULL")},
      {"CAST('\\\\N' AS Nullable(String))", "Nullable(String)", CellValue("\\N")},
      {"toInt8(-128)", "Int8", CellValue(std::int8_t{-128})},
      {"toUInt8(255)", "UInt8", CellValue(std::uint8_t{255})},
      {"toInt16(-32768)", "Int16", CellValue(std::int16_t{-32768})},
      {"toUInt16(65535)", "UInt16", CellValue(std::uint16_t{65535})},
      {"toInt32(-2147483648)", "Int32", CellValue(std::numeric_limits<std::int32_t>::min())},
      {"toUInt32(4294967295)", "UInt32", CellValue(std::uint32_t{4294967295u})},
      {"toInt64(-9223372036854775808)", "Int64", CellValue(std::numeric_limits<std::int64_t>::min())},
      {"toUInt64(18446744073709551615)", "UInt64", CellValue(std::numeric_limits<std::uint64_t>::max())},
      {"CAST(7 AS Nullable(Int64))", "Nullable(Int64)", CellValue(std::int64_t{7})},
      {"toFloat32(0.1)", "Float32", CellValue(0.1f)},
      {"toFloat64(0.1)", "Float64", CellValue(0.1)},
      {"toFloat64(5e-324)", "Float64", CellValue(5e-324)},
      {"1/0", "Float64", CellValue(inf)},
      {"-1/0", "Float64", CellValue(-inf)},
      {"CAST(1/0 AS Nullable(Float64))", "Nullable(Float64)", CellValue(inf)},
      {"true", "Bool", CellValue(true)},
      {"CAST(false AS Nullable(Bool))", "Nullable(Bool)", CellValue(false)},
      {"toDecimal128('12345678901234567890.123', 3)", "Decimal(38, 3)", CellValue("12345678901234567890.123")},
      {"toInt128('-170141183460469231731687303715884105728')", "Int128",
       CellValue("-170141183460469231731687303715884105728")},
      {"toUInt256('1')", "UInt256", CellValue("1")},
      {"toDate('2024-01-02')", "Date", CellValue("2024-01-02")},
      {"toDateTime64('2024-01-02 03:04:05.678', 3, 'UTC')", "DateTime64(3, 'UTC')",
       CellValue("2024-01-02 03:04:05.678")},
      {"toUUID('00000000-0000-0000-0000-000000000001')", "UUID", CellValue("00000000-0000-0000-0000-000000000001")},
      {"toIPv6('::1')", "IPv6", CellValue("::1")},
      {"CAST('a' AS Enum8('a' = 1))", "Enum8('a' = 1)", CellValue("a")},
      {"toFixedString('ab', 3)", "FixedString(3)", CellValue(std::string("ab\0", 3))},
      {"'tab\\there/slash \"q\" ü'", "String", CellValue("tab\there/slash \"q\" \xC3\xBC")},
      {"[1, NULL]", "Array(Nullable(UInt8))", CellValue("[1,null]")},
      {"['a', 'b']", "Array(String)", CellValue("[\"a\",\"b\"]")},
      {"map('k', 1)", "Map(String, UInt8)", CellValue("{\"k\":1}")},
  };
  // One client serves the whole table, so the cases also run as successive statements of a single
  // session.
  auto client = peer_client();
  for (const auto& c : cases) {
    // The server refuses LowCardinality over small numeric types such as UInt32 unless this
    // setting is on. It is given with each statement and so does not rest on session state.
    auto out = run(client, "SELECT " + c.expr + " AS v SETTINGS allow_suspicious_low_cardinality_types = 1");
    ASSERT_TRUE(out) << c.expr << ": " << out.error().message();
    // The sizes are asserted before the first column and the first row are indexed below.
    ASSERT_EQ(out->columns.size(), 1u) << c.expr;
    EXPECT_EQ(out->columns[0].datatype, c.datatype) << c.expr;
    ASSERT_EQ(out->rows.size(), 1u) << c.expr;
    EXPECT_EQ(out->rows[0][0], c.want) << c.expr;
  }
  // Kept out of the table because a nan never equals the wanted value. The two columns check the
  // double and the float conversion separately.
  auto nan = run(client, "SELECT 0/0, CAST(0/0 AS Nullable(Float32))");
  ASSERT_TRUE(nan) << nan.error().message();
  EXPECT_TRUE(std::isnan(*nan->rows[0][0].get_if<double>()));
  EXPECT_TRUE(std::isnan(*nan->rows[0][1].get_if<float>()));
}

// Two connections take part. The setup client works in the default database and therefore writes
// velmorine_sales.t in full, while the registry's connection is configured with that database and
// can say just t. The inserts build on each other, so the final SELECT checks the combined effect
// of the commands before it.
TEST(ClickHousePeer, EveryCommandOnATable) {
  VELMORINE_PEER("VELMORINE_CLICKHOUSE_PORT");
  auto setup = peer_client();
  // Clears what an aborted earlier run may have left; otherwise CREATE DATABASE would fail.
  ASSERT_TRUE(run(setup, "DROP DATABASE IF EXISTS velmorine_sales"));
  ASSERT_TRUE(run(setup, "CREATE DATABASE velmorine_sales"));
  ASSERT_TRUE(run(setup,
                  "CREATE TABLE velmorine_sales.t (id UInt32, name LowCardinality(Nullable(String)), "
                  "note Nullable(String)) ENGINE = MergeTree ORDER BY id"));

  auto version = run_task(registry().test(peer_config("velmorine_sales"), {}));
  ASSERT_TRUE(version) << version.error().message();
  // Success and a version text are two separate things here: the result may hold no text, so it is
  // checked before the second dereference.
  ASSERT_TRUE(*version);
  EXPECT_TRUE((*version)->starts_with("ClickHouse version: ")) << **version;

  auto conn = run_task(registry().connect(peer_config("velmorine_sales"), {}));
  ASSERT_TRUE(conn) << conn.error().message();
  // Row 1 has a true NULL in note and row 2 has the lookalike text there, so the SELECT below
  // shows whether the two stay apart after storage.
  ASSERT_TRUE(run_task(database::run_execute(*conn, "INSERT INTO t VALUES (1, 'a', NULL), (2, NULL, '" + null_sign + "')")));
  ASSERT_TRUE(run_task(database::run_transaction(*conn, {"INSERT INTO t VALUES (3, 'c', 'x')", "INSERT INTO t VALUES (4, 'd', 'y')"})));
  // The second statement fails on a missing table. The statement before it has already taken
  // effect and is not rolled back, and the one after it is not run: the rows read below include id
  // 5 but not id 6.
  auto failed = run_task(database::run_transaction(*conn, {"INSERT INTO t VALUES (5, 'e', 'z')", "INSERT INTO nowhere VALUES (1)",
                                                           "INSERT INTO t VALUES (6, 'f', 'w')"}));
  ASSERT_FALSE(failed);
  // Code 60 is the server's unknown-table error. The text is put together in layers: "Error: "
  // comes from ClickHouseError::message(), the status and "Message:" from failure_message, and the
  // rest is the reply body.
  EXPECT_TRUE(failed.error().message().starts_with("Error: HTTP Status: 404 Not Found, Message: Code: 60.")) << failed.error().message();

  std::vector<std::string> statements;
  // Ids 100 to 119 keep the batch apart from the handwritten rows 1 to 5, so the two queries below
  // can split them at 100.
  for (int i = 0; i < 20; ++i) statements.push_back("INSERT INTO t VALUES (" + std::to_string(100 + i) + ", 'b', 'b')");
  std::size_t next = 0;
  // The batch pulls its statements one call at a time, and nullopt ends it. The lambda holds
  // references to statements and next, which both outlive the run because run_task finishes first.
  auto source = [&]() -> std::optional<std::string> {
    if (next == statements.size()) return std::nullopt;
    return statements[next++];
  };
  ASSERT_TRUE(run_task(database::run_batch_insert(*conn, source)));

  // ORDER BY is needed for the comparison: separate inserts into a MergeTree table form separate
  // parts, and reading them has no fixed order.
  auto out = run_task(test_support::query_output(*conn, "SELECT id, name, note FROM t WHERE id < 100 ORDER BY id"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{
                              {"id", "UInt32"}, {"name", "LowCardinality(Nullable(String))"}, {"note", "Nullable(String)"}}));
  EXPECT_EQ(out->rows, (cell::Rows{{CellValue(std::uint32_t{1}), CellValue("a"), CellValue()},
                                   {CellValue(std::uint32_t{2}), CellValue(), CellValue(null_sign)},
                                   {CellValue(std::uint32_t{3}), CellValue("c"), CellValue("x")},
                                   {CellValue(std::uint32_t{4}), CellValue("d"), CellValue("y")},
                                   {CellValue(std::uint32_t{5}), CellValue("e"), CellValue("z")}}));
  auto count = run_task(database::run_select(*conn, "SELECT count() FROM t WHERE id >= 100"));
  ASSERT_TRUE(count) << count.error().message();
  // count() returns UInt64, so the wanted cell has to be built from that exact type.
  EXPECT_EQ(*count, (cell::Rows{{CellValue(std::uint64_t{20})}}));
  // A result without rows still names its columns, since they are read from the reply's "meta" and
  // not from its rows.
  auto none = run_task(test_support::query_output(*conn, "SELECT id FROM t WHERE id = 0"));
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(none->columns.size(), 1u);
  EXPECT_TRUE(none->rows.empty());
  ASSERT_TRUE(run(setup, "DROP DATABASE velmorine_sales"));
}

// Pins the wording that reaches the user, so a change in the server's texts or in the prefixes put
// before them is noticed.
TEST(ClickHousePeer, TheEnginesOwnErrorTexts) {
  VELMORINE_PEER("VELMORINE_CLICKHOUSE_PORT");
  auto client = peer_client();
  auto syntax = run(client, "SELEC 1");
  ASSERT_FALSE(syntax);
  EXPECT_TRUE(syntax.error().message().starts_with("Error: HTTP Status: 400 Bad Request, Message: Code: 62. DB::Exception: Syntax error"))
      << syntax.error().message();
  auto bad = peer_config();
  // Only the password differs from the working settings, so the refusal can be put down to the
  // login.
  bad.get<ConnectionKind::ClickHouse>().password = "not the password";
  auto refused = run_task(registry().test(bad, {}));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().find("Code: 516.") != std::string::npos) << refused.error().message();
  // The cause is checked as well as the text: refuses_login recognises code 516 by the HTTP status
  // or by the start of the message, and the registry's error has to carry that result on.
  EXPECT_EQ(runtime::failure_cause_name(refused.error().cause), "Login") << refused.error().message();
}

}  // namespace
}  // namespace velmorine::engines::clickhouse
