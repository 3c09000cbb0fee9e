// Presto and Trino through the engine interface against the scripted
// coordinator: test, connect, and every command of the SQL session.
#include "support/run.hpp"

#include <engines/presto/presto.hpp>
#include <database/run.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::presto {
namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::run;

const database::EngineRegistry& registry() {
  static database::EngineRegistry r = [] {
    database::EngineRegistry reg;
    register_adapters(reg);
    // As the Trino engine registers it (components/engines/trino).
    reg.add<StatementAdapter>(ConnectionKind::Trino, trino_dialect);
    return reg;
  }();
  return r;
}

ConnectionConfig config_for(ConnectionKind kind, std::uint16_t port) {
  auto fill = [port](auto record) {
    record.host = "127.0.0.1";
    record.port = port;
    record.user = "alice";
    record.catalog = "hive";
    return record;
  };
  if (kind == ConnectionKind::Trino) return ConnectionConfig::of<ConnectionKind::Trino>(fill(connection_config::TrinoConfig{}));
  return ConnectionConfig::of<ConnectionKind::Presto>(fill(connection_config::PrestoConfig{}));
}

const std::string done_body = R"({"stats":{"elapsedTimeMillis":12},"updateCount":1})";

ScriptedReply version_reply(const std::string& text) {
  return {.body = R"({"stats":{},"columns":[{"name":"_col0","type":"varchar"}],"data":[[")" + text + R"("]]})"};
}

class Engines : public ::testing::TestWithParam<ConnectionKind> {
 protected:
  std::string prefix() const { return GetParam() == ConnectionKind::Trino ? "X-Trino-" : "X-Presto-"; }
  const Dialect& dialect() const { return GetParam() == ConnectionKind::Trino ? trino_dialect : presto_dialect; }
};

TEST_P(Engines, TestRunsTheVersionStatement) {
  ScriptedHttpServer server({version_reply("v 1")});
  auto version = run(registry().test(config_for(GetParam(), server.port()), {}));
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(*version, "v 1");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, dialect().version_sql);
  EXPECT_EQ(seen[0].header(prefix() + "Catalog"), "hive");
}

TEST_P(Engines, ConnectSendsNothingAndEveryCommandRuns) {
  ScriptedHttpServer server({
      // select
      {.body = R"({"nextUri":"{base}/v1/statement/1","stats":{},"columns":[{"name":"a","type":"integer"}],"data":[[1]]})"},
      {.body = R"({"stats":{},"data":[[2]]})"},
      // query
      {.headers = {{prefix() + "Set-Schema", "web"}},
       .body = R"({"stats":{"elapsedTimeMillis":7},"columns":[{"name":"a","type":"INTEGER"}],"data":[[3]]})"},
      // execute
      {.body = done_body},
      // transaction: begin, two texts, commit
      {.headers = {{prefix() + "Started-Transaction-Id", "tx9"}}, .body = done_body},
      {.body = done_body},
      {.body = done_body},
      {.headers = {{prefix() + "Clear-Transaction-Id", "true"}}, .body = done_body},
      // failing transaction: begin, a failing text, roll-back
      {.headers = {{prefix() + "Started-Transaction-Id", "tx10"}}, .body = done_body},
      {.body = R"({"stats":{},"error":{"errorCode":1,"errorName":"E","errorType":"USER_ERROR","message":"bad"}})"},
      {.headers = {{prefix() + "Clear-Transaction-Id", "true"}}, .body = done_body},
      // batch insert: two statements, the first announcing a catalog change
      {.headers = {{prefix() + "Set-Catalog", "only-in-the-copy"}}, .body = done_body},
      {.body = done_body},
      // a query after the batch: the connection's own session
      {.body = R"({"stats":{}})"},
  });
  auto conn = run(registry().connect(config_for(GetParam(), server.port()), {}));
  ASSERT_TRUE(conn) << conn.error().message();
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_EQ(conn->sql->kind(), GetParam());

  auto rows = run(database::run_select(*conn, "SELECT a FROM t"));
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(rows->size(), 2u);

  auto out = run(database::run_query(*conn, "SELECT a"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"a", "integer"}}));
  EXPECT_EQ(out->duration, 7u);

  auto executed = run(database::run_execute(*conn, "DROP TABLE x"));
  ASSERT_TRUE(executed) << executed.error().message();

  auto committed = run(database::run_transaction(*conn, {"INSERT 1", "INSERT 2"}));
  ASSERT_TRUE(committed) << committed.error().message();
  auto failed = run(database::run_transaction(*conn, {"INSERT bad", "INSERT never"}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "E: bad (USER_ERROR)");

  std::vector<std::string> statements{"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"};
  std::size_t next = 0;
  auto source = [&]() -> std::optional<std::string> {
    if (next == statements.size()) return std::nullopt;
    return statements[next++];
  };
  auto inserted = run(database::run_batch_insert(*conn, source));
  ASSERT_TRUE(inserted) << inserted.error().message();
  ASSERT_TRUE(run(database::run_query(*conn, "SELECT 1")));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 14u);
  auto body_of = [&](std::size_t i) { return seen[i].method == "POST" ? seen[i].body : seen[i].target; };
  EXPECT_EQ(body_of(1), "/v1/statement/1");
  EXPECT_EQ(seen[3].header(prefix() + "Schema"), "web");
  EXPECT_EQ(body_of(4), "START TRANSACTION");
  EXPECT_EQ(seen[5].header(prefix() + "Transaction-Id"), "tx9");
  EXPECT_EQ(body_of(7), "COMMIT");
  EXPECT_EQ(seen[8].header(prefix() + "Transaction-Id"), "NONE");
  EXPECT_EQ(body_of(10), "ROLLBACK");
  EXPECT_EQ(seen[10].header(prefix() + "Transaction-Id"), "tx10");
  EXPECT_EQ(body_of(11), "INSERT INTO t VALUES (1)");
  // Each batch statement runs on its own copy of the session.
  EXPECT_EQ(seen[12].header(prefix() + "Catalog"), "hive");
  EXPECT_EQ(seen[13].header(prefix() + "Catalog"), "hive");
}

TEST_P(Engines, FailuresCarryTheClientsText) {
  auto bad_host = config_for(GetParam(), 8080);
  if (GetParam() == ConnectionKind::Trino) bad_host.get<ConnectionKind::Trino>().host = "a b";
  else bad_host.get<ConnectionKind::Presto>().host = "a b";
  auto refused = run(registry().connect(bad_host, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "URL error: invalid domain character");

  ScriptedHttpServer server({{.status = 401, .body = "who?"}});
  auto tested = run(registry().test(config_for(GetParam(), server.port()), {}));
  ASSERT_FALSE(tested);
  EXPECT_EQ(tested.error().message(), "HTTP Status: 401 Unauthorized, Body: who?");
}

INSTANTIATE_TEST_SUITE_P(PrestoAndTrino, Engines, ::testing::Values(ConnectionKind::Presto, ConnectionKind::Trino));

}  // namespace
}  // namespace velmorine::engines::presto
