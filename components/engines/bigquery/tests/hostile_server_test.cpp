// A REST side that answers too much, or never stops handing out pages:
// each statement ends with "Result too large" at its byte bound, and the
// bearer token never follows a redirection.
#include "support/fake_google.hpp"

#include <engines/bigquery/query.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::bigquery {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::run_task;

// Building the client uses up the server's first reply, so each script has to begin with a token.
// It aborts on failure because ASSERT cannot be used in a function that returns a value.
BigQueryClient client_for(const ScriptedHttpServer& server) {
  auto c = run_task(new_bigquery_client(testing::service_account_key(server.base()), std::string("proj"),
                                        std::nullopt, server.base()));
  if (!c) std::abort();
  return std::move(*c);
}

ScriptedReply hostile_json_reply(std::string body) {
  return {.headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
}

// Members without the outer braces, so that replies can be put together from them. These constants
// must stay above endless_page, which reads them during its own initialisation.
const std::string job_members = R"("kind":"bigquery#queryResponse","jobReference":{"projectId":"proj","jobId":"job_1"})";
const std::string schema_members = R"("schema":{"fields":[{"name":"s","type":"STRING"}]})";
// A page that always names a next one.
const std::string endless_page =
    "{" + job_members + "," + schema_members + R"(,"jobComplete":true,"pageToken":"again","rows":[{"f":[{"v":"abcdefghij"}]}]})";

TEST(BigQueryHostileServer, RepliesPastTheStatementsBound) {
  // Names no next page, so the loop in bigquery_query ends after it.
  const std::string last = "{" + job_members + "," + schema_members + R"(,"jobComplete":true,"rows":[{"f":[{"v":"z"}]}]})";
  struct Case {
    std::string name;
    std::vector<ScriptedReply> pages;
    std::size_t limit;
    std::string error;  // empty: the statement succeeds
  };
  // The bound is inclusive: two bodies adding up to exactly this size pass, and a bound one byte
  // smaller fails on the second page.
  const std::size_t two = endless_page.size() + last.size();
  const std::vector<Case> cases = {
      {"two pages fill the bound exactly", {hostile_json_reply(endless_page), hostile_json_reply(last)}, two, ""},
      {"the second page passes it by one byte", {hostile_json_reply(endless_page), hostile_json_reply(last)}, two - 1,
       "Result too large: more than " + std::to_string(two - 1) + " bytes of replies"},
      {"pages that never end", std::vector<ScriptedReply>(200, hostile_json_reply(endless_page)), 10 * endless_page.size(),
       "Result too large: more than " + std::to_string(10 * endless_page.size()) + " bytes of replies"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The token reply comes on top of the pages and does not count against the statement's bound.
    std::vector<ScriptedReply> script{testing::token_reply()};
    script.insert(script.end(), c.pages.begin(), c.pages.end());
    ScriptedHttpServer server(script);
    QueryLimits limits;
    EXPECT_EQ(limits.max_bytes, http::default_max_body_bytes);
    limits.max_bytes = c.limit;
    auto out = run_task(bigquery_query("SELECT s FROM t", client_for(server), limits));
    if (c.error.empty()) {
      ASSERT_TRUE(out) << out.error().message();
      EXPECT_EQ(out->rows.size(), 2u);
    } else {
      // With a bound of ten endless pages, the request check below allows 1 + 10 + 1 = 12
      // requests, far fewer than the 200 pages scripted.
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), c.error);
    }
    // The token request and at most the pages the bound holds, plus the one that passed it.
    EXPECT_LE(server.requests().size(), 1 + c.limit / endless_page.size() + 1);
  }
}

// A 307 asks the client to repeat the same POST at the new address, which would carry the
// statement and the token there. The status must surface as the error instead, with no request at
// the other server.
TEST(BigQueryHostileServer, ARedirectionIsNotFollowed) {
  ScriptedHttpServer elsewhere(std::vector<ScriptedReply>{});
  ScriptedHttpServer server(
      {testing::token_reply(), {.status = 307, .headers = {{"Location", elsewhere.base() + "/queries"}}}});
  auto out = run_task(bigquery_query("SELECT 1", client_for(server)));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "HTTP Status: 307 Temporary Redirect");
  EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
}  // namespace velmorine::engines::bigquery
