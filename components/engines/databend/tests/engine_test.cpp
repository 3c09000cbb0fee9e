// Databend through the engine interface against the scripted server: test,
// connect, every command of the SQL session, and the transaction carried by
// the server session.
#include "support/run.hpp"

#include <engines/databend/databend.hpp>
#include <database/run.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>
#include <test_support/query_output.hpp>

namespace velmorine::engines::databend {
namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::run_task;

// Built on the first call and shared by the tests after that, so the adapters are registered once
// per process.
const database::EngineRegistry& registry() {
  static database::EngineRegistry r = [] {
    database::EngineRegistry reg;
    register_adapters(reg);
    return reg;
  }();
  return r;
}

// User, password and database stay unset, so the tests also cover the fallbacks of
// databend_options, "root" and "default".
ConnectionConfig config_for(std::uint16_t port) {
  connection_config::DatabendConfig c;
  c.host = "127.0.0.1";
  c.port = port;
  return ConnectionConfig::of<ConnectionKind::Databend>(std::move(c));
}

// A finished reply without rows. With no session given the member is left out altogether, and the
// client then keeps the session it already has.
ScriptedReply done(std::string session = {}) {
  std::string body = R"({"state":"Succeeded","data":[],"stats":{"running_time_ms":1}})";
  // size() - 1 is the place of the closing brace, so the session becomes the object's last member.
  if (!session.empty()) body.insert(body.size() - 1, R"(,"session":)" + session);
  return {.body = body};
}

// Cuts the session out of a request body as raw text. This rests on query_request_body writing
// "string_fields" straight after the session; another member between them would end up in the
// result.
std::string session_of(const test_support::SeenRequest& r) {
  const auto at = r.body.find(R"("session":)");
  if (at == std::string::npos) return {};
  const auto end = r.body.find(R"(,"string_fields")");
  // 10 is the length of "session": with its quotes and colon.
  return r.body.substr(at + 10, end - at - 10);
}

TEST(DatabendEngine, TestRunsTheVersionStatement) {
  // The type "String" is put in lower case and is not in the kinds table, so the version arrives
  // as text.
  ScriptedHttpServer server({{.body = R"j({"state":"Succeeded","schema":[{"name":"version()","type":"String"}],)j"
                                      R"("data":[["v1.2.3"]],"stats":{"running_time_ms":1}})"}});
  auto version = run_task(registry().test(config_for(server.port()), {}));
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(*version, "v1.2.3");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].body.find(R"("sql":"SELECT version();")"), std::string::npos);
  EXPECT_EQ(seen[0].header("Authorization"), "Basic cm9vdDo=");  // root, empty password
}

// One connection runs through all the commands, and the session sent with each request shows which
// reply the client last took a session from.
TEST(DatabendEngine, EveryCommandAndTheTransactionSession) {
  // The replies are used up in order, one per statement, so a statement more or less would shift
  // every later one.
  ScriptedHttpServer server({
      {.body = R"({"state":"Succeeded","schema":[{"name":"a","type":"Int32"}],"data":[["1"]],"stats":{"running_time_ms":1}})"},
      done(),                                   // query
      done(),                                   // execute
      done(R"({"txn":"open"})"),                // BEGIN
      done(R"({"txn":"open","n":1})"),          // INSERT 1
      done(R"({"txn":"none"})"),                // COMMIT
      done(R"({"txn":"open"})"),                // BEGIN
      {.body = R"({"state":"Failed","error":{"code":1,"message":"bad"},"data":[],"stats":{"running_time_ms":1},"session":{"txn":"fail"}})"},
      done(R"({"txn":"none"})"),                // ROLLBACK
      done(R"({"only":"copy"})"),               // batch insert 1
      done(),                                   // batch insert 2
      done(),                                   // a query after it
  });
  auto conn = run_task(registry().connect(config_for(server.port()), {}));
  ASSERT_TRUE(conn) << conn.error().message();
  // Connecting only builds the client; the first request goes out with the first statement.
  EXPECT_EQ(server.requests().size(), 0u);
  EXPECT_EQ(conn->sql->kind(), ConnectionKind::Databend);

  auto rows = run_task(database::run_select(*conn, "SELECT a"));
  ASSERT_TRUE(rows) << rows.error().message();
  // The schema says "Int32" with a capital, so an integer here also shows that type names are put
  // in lower case before the lookup.
  EXPECT_EQ(*rows, (cell::Rows{{cell::CellValue(std::int32_t{1})}}));
  auto second = run_task(test_support::query_output(*conn, "SELECT 2"));
  ASSERT_TRUE(second) << second.error().message();
  ASSERT_TRUE(run_task(database::run_execute(*conn, "CREATE TABLE t (a INT)")));
  ASSERT_TRUE(run_task(database::run_transaction(*conn, {"INSERT 1"})));
  // The first text fails, so "INSERT never" must not be sent; the request count further down
  // confirms it.
  auto failed = run_task(database::run_transaction(*conn, {"INSERT bad", "INSERT never"}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Code: 1, Message: bad");
  std::vector<std::string> statements{"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"};
  std::size_t next = 0;
  // The callback hands out one statement per call, and nullopt ends the batch.
  ASSERT_TRUE(run_task(database::run_batch_insert(*conn, [&]() -> std::optional<std::string> {
    if (next == statements.size()) return std::nullopt;
    return statements[next++];
  })));
  ASSERT_TRUE(run_task(test_support::query_output(*conn, "SELECT 3")));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 12u);
  // Stays in use for the first four requests, BEGIN included, because none of the three replies
  // before BEGIN carries a session.
  const std::string initial = R"({"database":"default","settings":{"format_null_as_str":"0"}})";
  std::vector<std::string> sessions;
  for (auto& s : seen) sessions.push_back(session_of(s));
  // Each entry is the session the request went out with. COMMIT carries what INSERT 1 handed back,
  // with its members now in name order. ROLLBACK carries "fail" because databend_query stores a
  // reply's session before it looks at the reply's error. The {"only":"copy"} given to the first
  // batch insert appears in neither later request, so a batch leaves the connection's session as
  // it was.
  EXPECT_EQ(sessions, (std::vector<std::string>{initial, initial, initial, initial, R"({"txn":"open"})",
                                                R"({"n":1,"txn":"open"})", R"({"txn":"none"})", R"({"txn":"open"})",
                                                R"({"txn":"fail"})", R"({"txn":"none"})", R"({"txn":"none"})",
                                                R"({"txn":"none"})"}));
  // Positions count from 0 over all requests: three single statements come first, so BEGIN is 3,
  // COMMIT 5 and, in the second transaction, ROLLBACK 8.
  EXPECT_NE(seen[3].body.find(R"("sql":"BEGIN")"), std::string::npos);
  EXPECT_NE(seen[5].body.find(R"("sql":"COMMIT")"), std::string::npos);
  EXPECT_NE(seen[8].body.find(R"("sql":"ROLLBACK")"), std::string::npos);
}

// Both the text and the roll-back fail, with codes 1 and 2, so the code in the final message tells
// which error won.
TEST(DatabendEngine, AFailingRollBackReplacesTheTextsError) {
  ScriptedHttpServer server({
      done(R"({"txn":"open"})"),  // BEGIN
      {.body = R"({"state":"Failed","error":{"code":1,"message":"bad"},"data":[],"stats":{"running_time_ms":1}})"},
      {.body = R"({"state":"Failed","error":{"code":2,"message":"no roll-back"},"data":[],"stats":{"running_time_ms":1}})"},
  });
  auto conn = run_task(registry().connect(config_for(server.port()), {}));
  ASSERT_TRUE(conn) << conn.error().message();
  auto failed = run_task(database::run_transaction(*conn, {"INSERT bad", "INSERT never"}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Code: 2, Message: no roll-back");
  auto seen = server.requests();
  // BEGIN, the failing text and ROLLBACK; neither the second text nor COMMIT may follow a failure.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[2].body.find(R"("sql":"ROLLBACK")"), std::string::npos);
  EXPECT_EQ(server.accepted(), 3u);  // no connection is kept for the next request
}

TEST(DatabendEngine, FailuresCarryTheClientsText) {
  auto bad_host = config_for(8000);
  // The blank makes the URL unreadable, so databend_connect fails before any request and nothing
  // has to listen on port 8000.
  bad_host.get<ConnectionKind::Databend>().host = "a b";
  auto refused = run_task(registry().connect(bad_host, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "URL error: invalid domain character");
  // A status outside 200 to 299 is reported with the reply's body as its text, and the body is
  // never decoded as a query reply.
  ScriptedHttpServer server({{.status = 401, .body = "who?"}});
  auto tested = run_task(registry().test(config_for(server.port()), {}));
  ASSERT_FALSE(tested);
  EXPECT_EQ(tested.error().message(), "HTTP Status: 401 Unauthorized, Body: who?");
}

}  // namespace
}  // namespace velmorine::engines::databend
