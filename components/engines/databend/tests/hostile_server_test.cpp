// Servers that answer too much, never finish, or send the statement
// elsewhere: each ends with a clear error at its bound.
#include "support/run.hpp"

#include <engines/databend/query.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::databend {
namespace {

using namespace std::chrono_literals;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::local_client;
using testing::run_task;

ScriptedReply members_reply(std::string members) { return {.body = "{" + members + "}"}; }

// A page that says the statement is still running and brings nothing.
ScriptedReply running_page() {
  return members_reply(R"("state":"Running","data":[],"stats":{"running_time_ms":1},"next_uri":"/v1/query/q/page/1")");
}

TEST(DatabendHostileServer, RepliesPastTheBoundOverAllPages) {
  const ScriptedReply first = members_reply(R"("state":"Running","schema":[{"name":"s","type":"String"}],"data":[["a"]],)"
                                    R"("stats":{"running_time_ms":1},"next_uri":"/v1/query/q/page/1")");
  const ScriptedReply last = members_reply(R"("state":"Succeeded","data":[["b"]],"stats":{"running_time_ms":2})");
  const std::size_t both = first.body.size() + last.body.size();
  struct Case {
    std::string name;
    std::size_t limit;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"the pages fill the bound exactly", both, ""},
      {"the second page passes it by one byte", both - 1,
       "Result too large: more than " + std::to_string(both - 1) + " bytes of replies"},
      {"the first page alone passes it", first.body.size() - 1,
       "Result too large: more than " + std::to_string(first.body.size() - 1) + " bytes of replies"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({first, last});
    auto client = local_client(server.port());
    client.limits.max_result_bytes = c.limit;
    auto out = run_task(databend_query(client, "SELECT s FROM t"));
    if (c.error.empty()) {
      ASSERT_TRUE(out) << out.error().message();
      EXPECT_EQ(out->rows.size(), 2u);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), c.error);
    }
  }
}

// A server that answers "Running" at once, forever: the pauses between
// pages keep the requests few, and the statement's time ends it.
TEST(DatabendHostileServer, EndlessRunningPagesBackOffAndStopAtTheTimeLimit) {
  std::vector<ScriptedReply> script(400, running_page());
  ScriptedHttpServer server(script);
  auto client = local_client(server.port());
  client.limits.statement_time = 400ms;
  client.limits.first_pause = 10ms;
  client.limits.max_pause = 80ms;
  auto out = run_task(databend_query(client, "SELECT sleep(1000)"));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Statement timed out: still running after 400 ms");
  // Pauses of 10, 20, 40, then 80 ms fit at most 8 more pages into 400 ms (the
  // POST and the first page come before any pause); without them the
  // server would have seen hundreds of requests.
  const std::size_t seen = server.requests().size();
  EXPECT_GE(seen, 2u);
  EXPECT_LE(seen, 12u);
}

TEST(DatabendHostileServer, ARedirectionIsNotFollowed) {
  ScriptedHttpServer elsewhere(std::vector<ScriptedReply>{});
  ScriptedHttpServer server({{.status = 307, .headers = {{"Location", elsewhere.base() + "/v1/query"}}}});
  auto client = local_client(server.port());
  auto out = run_task(databend_query(client, "SELECT 1"));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "HTTP Status: 307 Temporary Redirect");
  EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
}  // namespace velmorine::engines::databend
