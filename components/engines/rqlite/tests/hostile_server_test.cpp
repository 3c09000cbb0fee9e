// Servers that answer too much or send the statement elsewhere: each ends
// with a clear error at its bound, and nothing reaches another host.
#include <engines/rqlite/client.hpp>
#include <http/held_rows.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::rqlite {
namespace {

using test_support::run_task;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

// The limits in the cases are derived from this text's size, so they move along when it is edited.
const std::string bounded_row = R"j({"results":[{"columns":["s"],"types":["text"],"values":[["abcdefghij"]]}]})j";
// The reply and the row it becomes count together against the bound.
const std::size_t bounded_row_held = bounded_row.size() + http::held_bytes(cell::Row{cell::CellValue(std::string("abcdefghij"))});

// A result may hold exactly its limit and no more. The limit can be passed by the body alone or
// only once the converted row is added to it, and both give the same kind of error. A redirection
// is reported as a status error instead of being followed.
TEST(RqliteHostileServer, RepliesPastTheBoundAndRedirections) {
  // Has no replies to give: it only lends its address to the Location header and records whether a
  // request arrives.
  ScriptedHttpServer elsewhere(std::vector<ScriptedReply>{});
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::size_t limit;
    std::string error;  // empty: the statement succeeds
  };
  const std::vector<Case> cases = {
      {"a reply and its row of exactly the bound", {.body = bounded_row}, bounded_row_held, ""},
      {"a reply within the bound whose row passes it", {.body = bounded_row}, bounded_row_held - 1,
       "Result too large: more than " + std::to_string(bounded_row_held - 1) + " bytes of replies"},
      {"one byte past the bound", {.body = bounded_row}, bounded_row.size() - 1,
       "Result too large: more than " + std::to_string(bounded_row.size() - 1) + " bytes of replies"},
      {"a leader's redirection (another host)",
       {.status = 301, .headers = {{"Location", elsewhere.base() + "/db/request?blob_array&timings"}}}, 1 << 20,
       "Response: HTTP Status: 301 Moved Permanently"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({c.reply});
    RqliteSettings s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.credentials.emplace("alice", "pw");
    auto client = rqlite_connect(std::move(s));
    ASSERT_TRUE(client);
    // Checks the default before replacing it. The limit is a plain member of the client, so
    // setting it after connecting affects the next call.
    EXPECT_EQ(client->max_result_bytes, http::default_max_body_bytes);
    client->max_result_bytes = c.limit;
    auto out = run_task(rqlite_query(*client, "SELECT s FROM t"));
    if (c.error.empty()) {
      ASSERT_TRUE(out) << out.error().message();
      EXPECT_EQ(out->rows.size(), 1u);
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), c.error);
    }
    // Holds for the 301 as well: it is neither retried nor followed.
    EXPECT_EQ(server.requests().size(), 1u);
  }
  // Looked at after every case has run, this shows that neither the statement nor the credentials
  // went on to the redirection's target.
  EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
}  // namespace velmorine::engines::rqlite
