// Servers that answer too much or send the statement elsewhere: each ends
// with a clear error at its bound, and nothing reaches another host.
#include "support/run.hpp"

#include <engines/clickhouse/query.hpp>
#include <http/held_rows.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::clickhouse {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::local_client;
using testing::run_task;

const std::pair<std::string, std::string> json_content_type{"Content-Type", "application/json; charset=UTF-8"};
// One row with one ten-character text, small enough that the limits below can be set to the exact
// byte.
const std::string one_row = R"j({"meta":[{"name":"s","type":"String"}],"data":[["abcdefghij"]],"rows":1})j";
// The reply and the row it becomes count together against the bound.
const std::size_t one_row_held = one_row.size() + http::held_bytes(cell::Row{cell::CellValue(std::string("abcdefghij"))});

// Each case gets its own server and client, so limits and session state do not carry over; only
// `elsewhere` lives through all of them.
TEST(ClickHouseHostileServer, RepliesPastTheBoundAndRedirections) {
  // Started before the cases because its address goes into the Location header of the redirection.
  // Its script is empty, as no request should arrive.
  ScriptedHttpServer elsewhere(std::vector<ScriptedReply>{});
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::size_t limit;
    std::string error;  // empty: the statement succeeds
  };
  // With S for the body's size and H for what its row holds, a limit of S + H passes. S + H - 1
  // admits the body but fails on the row, and S - 1 fails on the body alone. The error page shows
  // that the bound also covers failed replies: 4096 bytes against 4095.
  const std::vector<Case> cases = {
      {"a reply and its row of exactly the bound", {.headers = {json_content_type}, .body = one_row}, one_row_held, ""},
      {"a reply within the bound whose row passes it", {.headers = {json_content_type}, .body = one_row},
       one_row_held - 1, "Result too large: more than " + std::to_string(one_row_held - 1) + " bytes of replies"},
      {"one byte past the bound", {.headers = {json_content_type}, .body = one_row}, one_row.size() - 1,
       "Result too large: more than " + std::to_string(one_row.size() - 1) + " bytes of replies"},
      {"an error page past the bound", {.status = 500, .body = std::string(4096, 'x')}, 4095,
       "Result too large: more than 4095 bytes of replies"},
      {"a redirection to another host",
       {.status = 307, .headers = {{"Location", elsewhere.base() + "/"}}, .body = "moved"}, 1 << 20,
       "Error: HTTP Status: 307 Temporary Redirect, Message: moved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({c.reply});
    auto client = local_client(server.port());
    // The bound is read from the client when a statement runs, so it has to be set before the
    // query.
    client.max_result_bytes = c.limit;
    auto out = run_task(clickhouse_query(client, "SELECT s FROM t"));
    if (c.error.empty()) {
      ASSERT_TRUE(out) << out.error().message();
      EXPECT_EQ(out->rows.size(), 1u);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), c.error);
    }
    // Exactly one request in every case: neither an oversized reply nor a redirection leads to a
    // second attempt.
    EXPECT_EQ(server.requests().size(), 1u);
  }
  // A 307 asks for the same method and body to be repeated at the new address, so following it
  // would hand the statement to the other host.
  EXPECT_TRUE(elsewhere.requests().empty());
}

// No statement runs; the server only lends its port. The memory tests rely on this default, since
// they never set a bound themselves.
TEST(ClickHouseHostileServer, TheClientHasADefaultBound) {
  ScriptedHttpServer server(std::vector<ScriptedReply>{});
  EXPECT_EQ(local_client(server.port()).max_result_bytes, http::default_max_body_bytes);
}

}  // namespace
}  // namespace velmorine::engines::clickhouse
