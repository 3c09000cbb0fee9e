// Servers that answer too much or send the statement elsewhere: each ends
// with a clear error at its bound, and neither the token nor the SQL
// reaches another host.
#include <engines/turso/remote_client.hpp>
#include <http/held_rows.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::turso {
namespace {

using test_support::run_task;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

const std::string one_row =
    R"j({"results":[{"type":"ok","response":{"type":"execute","result":{"cols":[{"name":"s"}],)j"
    R"j("rows":[[{"type":"text","value":"abcdefghij"}]],"affected_row_count":0}}},{"type":"ok","response":{"type":"close"}}]})j";
// The reply and the row it becomes count together against the bound.
const std::size_t one_row_held = one_row.size() + http::held_bytes(cell::Row{cell::CellValue(std::string("abcdefghij"))});

TEST(TursoHostileServer, RepliesPastTheBoundAndRedirections) {
  ScriptedHttpServer elsewhere(std::vector<ScriptedReply>{});
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::size_t limit;
    std::string error;  // empty: the statement succeeds
  };
  const std::vector<Case> cases = {
      {"a reply and its row of exactly the bound", {.body = one_row}, one_row_held, ""},
      {"a reply within the bound whose row passes it", {.body = one_row}, one_row_held - 1,
       "Result too large: more than " + std::to_string(one_row_held - 1) + " bytes of replies"},
      {"one byte past the bound", {.body = one_row}, one_row.size() - 1,
       "Result too large: more than " + std::to_string(one_row.size() - 1) + " bytes of replies"},
      {"a redirection to another host",
       {.status = 308, .headers = {{"Location", elsewhere.base() + "/v2/pipeline"}}}, 1 << 20,
       "HTTP Status: 308 Permanent Redirect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({c.reply});
    auto client = turso_remote_client(server.base(), "tok");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->max_result_bytes, http::default_max_body_bytes);
    client->max_result_bytes = c.limit;
    auto out = run_task(turso_remote_query(*client, "SELECT s FROM t"));
    if (c.error.empty()) {
      ASSERT_TRUE(out) << out.error().message();
      EXPECT_EQ(out->rows.size(), 1u);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), c.error);
    }
    EXPECT_EQ(server.requests().size(), 1u);
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
}  // namespace velmorine::engines::turso
