// BigQuery through the engine interface against the stand-ins: the missing
// key, test, connect and every command of the SQL session.
#include "support/fake_google.hpp"

#include <engines/bigquery/bigquery.hpp>
#include <engines/bigquery/query.hpp>
#include <database/run.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <test_support/query_output.hpp>

namespace velmorine::engines::bigquery {
namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::run_task;

// The adapters are registered once, on first use, and the registry is then shared by all tests
// here.
const database::EngineRegistry& registry() {
  static database::EngineRegistry r = [] {
    database::EngineRegistry reg;
    register_adapters(reg);
    return reg;
  }();
  return r;
}

// The key is optional so that tests can tell a missing key from an empty one. The dataset "sales"
// returns later as the current dataset in the listing.
ConnectionConfig config_with(std::optional<std::string> key) {
  connection_config::BigQueryConfig c;
  c.dataset = "sales";
  c.auth = connection_config::BigQueryJsonKeyAuth{std::move(key)};
  c.readonly = true;  // consulted by nothing here
  return ConnectionConfig::of<ConnectionKind::BigQuery>(std::move(c));
}

// A finished job with one affected row and neither schema nor page token, so a statement answered
// by it takes a single request and yields no columns.
ScriptedReply done() {
  return {.body = R"({"kind":"bigquery#queryResponse","jobReference":{"jobId":"j"},"jobComplete":true,"numDmlAffectedRows":"1"})"};
}

class BigQueryEngine : public ::testing::Test {
 protected:
  // The engine takes its endpoint from the environment, so this has to run before connect or test.
  // The final 1 replaces a value that is already set.
  void point_at(const ScriptedHttpServer& server) { ::setenv("VELMORINE_BIGQUERY_ENDPOINT", server.base().c_str(), 1); }
  // Without this a later test could inherit the address of a server that is gone.
  void TearDown() override { ::unsetenv("VELMORINE_BIGQUERY_ENDPOINT"); }
};

// A missing key and an empty one fail differently: the first with the engine's own message, the
// second in the JSON parser. Neither may reach the server.
TEST_F(BigQueryEngine, NoKeyIsRefusedBeforeAnyRequest) {
  ScriptedHttpServer server({});
  point_at(server);
  auto refused = run_task(registry().connect(config_with(std::nullopt), {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "JSON Key file is required for authentication");
  auto empty = run_task(registry().test(config_with(""), {}));
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().message().starts_with("Auth error: json error: ")) << empty.error().message();
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(BigQueryEngine, TestRunsSelectOneAndHasNoVersion) {
  ScriptedHttpServer server({testing::token_reply(), done()});
  point_at(server);
  auto tested = run_task(registry().test(config_with(testing::service_account_key(server.base())), {}));
  ASSERT_TRUE(tested) << tested.error().message();
  // The result itself succeeded; what it holds is an empty optional, meaning no version is
  // reported.
  EXPECT_FALSE(*tested);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].body.find(R"("query":"SELECT 1;")"), std::string::npos);
}

// One connection runs through every command against eight replies in fixed order: token, select,
// listing, execute, two for the transaction and two for the batch. An extra or missing request
// would shift the later replies and break the count at the end.
TEST_F(BigQueryEngine, EveryCommand) {
  ScriptedHttpServer server({
      testing::token_reply(),
      {.body = R"({"kind":"k","jobReference":{"jobId":"j"},"jobComplete":true,"schema":{"fields":[{"name":"a","type":"INT64"}]},)"
               R"("rows":[{"f":[{"v":"5"}]}]})"},
      {.body = R"({"kind":"k","etag":"e","datasets":[{"kind":"d","id":"p:x","datasetReference":{"datasetId":"x","projectId":"p"}}]})"},
      done(),                                          // execute
      done(), {.status = 400, .body = R"({"error":{"message":"bad"}})"},  // transaction, stopping at the failure
      done(), done(),                                  // batch insert
  });
  point_at(server);
  auto conn = run_task(registry().connect(config_with(testing::service_account_key(server.base())), {}));
  ASSERT_TRUE(conn) << conn.error().message();
  EXPECT_EQ(conn->sql->kind(), ConnectionKind::BigQuery);
  EXPECT_EQ(server.requests().size(), 1u);  // the first token

  auto rows = run_task(database::run_select(*conn, "SELECT a FROM t"));
  ASSERT_TRUE(rows) << rows.error().message();
  // The reply carries "5" as text; the INT64 column in its schema makes it an integer.
  EXPECT_EQ(*rows, (cell::Rows{{cell::CellValue(std::int64_t{5})}}));
  auto datasets = run_task(test_support::query_output(*conn, std::string(dataset_list_marker)));
  ASSERT_TRUE(datasets) << datasets.error().message();
  EXPECT_EQ(datasets->rows, (cell::Rows{{cell::CellValue("sales"), cell::CellValue("x")}}));
  ASSERT_TRUE(run_task(database::run_execute(*conn, "UPDATE t SET a = 1 WHERE true")));
  // The second statement gets the 400, so "INSERT never" must not be sent. If it were, it would
  // use up a reply meant for the batch.
  auto failed = run_task(database::run_transaction(*conn, {"INSERT 1", "INSERT bad", "INSERT never"}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "bad");
  std::vector<std::string> statements{"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"};
  std::size_t next = 0;
  // The batch pulls its statements from this callback until it returns nullopt. The callback
  // refers to locals, which is fine because run_task finishes before they go out of scope.
  ASSERT_TRUE(run_task(database::run_batch_insert(*conn, [&]() -> std::optional<std::string> {
    if (next == statements.size()) return std::nullopt;
    return statements[next++];
  })));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 8u);
  // Starts at 1 because request 0 is the one that fetched the token.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].header("Authorization"), "Bearer tok-1");
  // The batch's statements run side by side, so they may reach the server in
  // either order.
  const auto sent = [&](const char* query) {
    return seen[6].body.find(query) != std::string::npos || seen[7].body.find(query) != std::string::npos;
  };
  EXPECT_TRUE(sent(R"j("query":"INSERT INTO t VALUES (1)")j"));
  EXPECT_TRUE(sent(R"j("query":"INSERT INTO t VALUES (2)")j"));
}

}  // namespace
}  // namespace velmorine::engines::bigquery
