// ClickHouse through the engine interface against the scripted server:
// test, connect, and every command of the SQL session.
#include "support/run.hpp"

#include <engines/clickhouse/clickhouse.hpp>
#include <database/run.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <test_support/query_output.hpp>

namespace velmorine::engines::clickhouse {
namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::run_task;

// Builds the registry on the first call and hands the same instance to every later one, so the
// adapters are registered once however many tests run.
const database::EngineRegistry& registry() {
  static database::EngineRegistry r = [] {
    database::EngineRegistry reg;
    register_adapters(reg);
    return reg;
  }();
  return r;
}

// Sets only host, port and database. User and password stay unset on purpose: the version test
// reads the defaults that the client fills in for them.
ConnectionConfig config_for(std::uint16_t port) {
  connection_config::ClickHouseConfig c;
  c.host = "127.0.0.1";
  c.port = port;
  c.database = "sales";
  return ConnectionConfig::of<ConnectionKind::ClickHouse>(std::move(c));
}

const std::pair<std::string, std::string> json_type{"Content-Type", "application/json"};
// A success whose empty body is not JSON, enough for statements that return no rows.
const ScriptedReply done{.headers = {{"Content-Type", "text/plain"}}};

// `data` is spliced in as raw JSON, so it must be an array of rows with one cell each, to match
// the single Int32 column: `[["3"]]` gives one row holding 3.
ScriptedReply rows(std::string data) {
  return {.headers = {json_type}, .body = R"({"meta":[{"name":"a","type":"Int32"}],"data":)" + data + "}"};
}

// The version is the text of the reply's single cell, returned unchanged; the prefix is already
// added by the statement itself, so nothing is composed on the client side.
TEST(ClickHouseEngine, TestRunsTheVersionStatement) {
  ScriptedHttpServer server({{.headers = {json_type},
                              .body = R"({"meta":[{"name":"v","type":"String"}],"data":[["ClickHouse version: 24.3"]]})"}});
  auto version = run_task(registry().test(config_for(server.port()), {}));
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(*version, "ClickHouse version: 24.3");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "SELECT concat('ClickHouse version: ', version());");
  // The defaults: user "default", no password.
  EXPECT_EQ(seen[0].header("X-ClickHouse-User"), "default");
  // The key header goes out even though no password is configured; only its presence is checked
  // here.
  EXPECT_TRUE(seen[0].has_header("X-ClickHouse-Key"));
}

// Replies are handed out in the order requests arrive, so the script must follow the order of the
// commands below. Adding, removing or moving a command means changing the script, the request
// count and the indexes used at the end.
TEST(ClickHouseEngine, ConnectSendsNothingAndEveryCommandRuns) {
  ScriptedHttpServer server({
      rows(R"([["1"],["2"]])"),                          // select
      rows(R"([["3"]])"),                                // query
      done,                                              // execute
      done, done,                                        // transaction
      done, {.status = 500, .body = "bad"},              // failing transaction: stops there
      done, done,                                        // batch insert
  });
  auto conn = run_task(registry().connect(config_for(server.port()), {}));
  ASSERT_TRUE(conn) << conn.error().message();
  // Had connect sent anything, it would have used up the reply meant for the first select and
  // shifted all the others.
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_EQ(conn->sql->kind(), ConnectionKind::ClickHouse);

  auto selected = run_task(database::run_select(*conn, "SELECT a FROM t"));
  ASSERT_TRUE(selected) << selected.error().message();
  // The cells arrive as the JSON strings "1" and "2"; the column type Int32 is what turns them
  // into 32-bit integers.
  EXPECT_EQ(*selected, (cell::Rows{{cell::CellValue(std::int32_t{1})}, {cell::CellValue(std::int32_t{2})}}));
  auto out = run_task(test_support::query_output(*conn, "SELECT a"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"a", "Int32"}}));
  ASSERT_TRUE(run_task(database::run_execute(*conn, "DROP TABLE x")));
  ASSERT_TRUE(run_task(database::run_transaction(*conn, {"INSERT 1", "INSERT 2"})));
  // The second statement gets the 500, so the third must never be sent. The script holds no reply
  // for it, and the request count further down would show it.
  auto failed = run_task(database::run_transaction(*conn, {"INSERT 3", "INSERT bad", "INSERT never"}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Error: HTTP Status: 500 Internal Server Error, Message: bad");

  std::vector<std::string> statements{"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"};
  std::size_t next = 0;
  // Hands out one statement per call and ends the batch with nullopt. It captures `statements` and
  // `next` by reference, so both have to outlive the run of the batch.
  auto source = [&]() -> std::optional<std::string> {
    if (next == statements.size()) return std::nullopt;
    return statements[next++];
  };
  ASSERT_TRUE(run_task(database::run_batch_insert(*conn, source)));

  auto seen = server.requests();
  // One select, one query, one execute, two for the good transaction, two for the failing one and
  // two for the batch: 1 + 1 + 1 + 2 + 2 + 2 = 9.
  ASSERT_EQ(seen.size(), 9u);
  std::vector<std::string> bodies;
  for (auto& s : seen) bodies.push_back(s.body);
  // The batch's two statements run at once, in either order.
  std::sort(bodies.begin() + 7, bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"SELECT a FROM t", "SELECT a", "DROP TABLE x", "INSERT 1", "INSERT 2",
                                              "INSERT 3", "INSERT bad", "INSERT INTO t VALUES (1)",
                                              "INSERT INTO t VALUES (2)"}));
  // One server session for the connection's own commands; the batch's
  // statements run outside it (a session takes one request at a time), in the
  // connection's database.
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(seen[i].target.substr(0, 50), seen[0].target.substr(0, 50));
  // The first request names the database; by the seventh, earlier statements have succeeded, so
  // the request asks for the existing session instead.
  EXPECT_NE(seen[0].target.find("database=sales"), std::string::npos);
  EXPECT_NE(seen[6].target.find("session_check=1"), std::string::npos);
  // Indexes 7 and 8 are the batch. Their order is not fixed, which does no harm here because both
  // must meet the same two conditions.
  for (std::size_t i = 7; i < 9; ++i) {
    EXPECT_EQ(seen[i].target.find("session_id"), std::string::npos) << seen[i].target;
    EXPECT_NE(seen[i].target.find("database=sales"), std::string::npos) << seen[i].target;
  }
}

// Covers a failure found before anything is sent and one reported by the server, each with its
// text and its cause.
TEST(ClickHouseEngine, FailuresCarryTheClientsText) {
  // The port is never contacted: a space cannot be part of a host name, so connect already fails
  // while forming the URL, although it would send nothing anyway.
  auto bad_host = config_for(8123);
  bad_host.get<ConnectionKind::ClickHouse>().host = "a b";
  auto refused = run_task(registry().connect(bad_host, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "URL error: invalid domain character");
  EXPECT_EQ(runtime::failure_cause_name(refused.error().cause), "Unclassified");

  // The body is a JSON record with an exception, so its text follows "Error: " in place of the
  // HTTP status, and the cause is Login, which sets a refused sign-in apart from other failures.
  ScriptedHttpServer server({{.status = 516, .body = R"({"exception":"Code: 516. Authentication failed"})"}});
  auto tested = run_task(registry().test(config_for(server.port()), {}));
  ASSERT_FALSE(tested);
  EXPECT_EQ(tested.error().message(), "Error: Code: 516. Authentication failed");
  EXPECT_EQ(runtime::failure_cause_name(tested.error().cause), "Login");
}

}  // namespace
}  // namespace velmorine::engines::clickhouse
