// The Workers Analytics Engine client against a scripted API: the request,
// the rows in column order, the texts of its failures, the refusals.
#include <engines/workers_analytics_engine/client.hpp>
#include <engines/workers_analytics_engine/workers_analytics_engine.hpp>
#include <database/run.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmorine::engines::workers_analytics_engine {
namespace {

using test_support::run_task;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

// cloudflare_client_new asks for the API origin while it builds the URL, so the variable has to be
// set before that call. It holds for the whole process, and each call here points it at the server
// just given.
WorkersAnalyticsEngineClient client_on(const ScriptedHttpServer& server, std::string account = "acc") {
  ::setenv("VELMORINE_CLOUDFLARE_API_ORIGIN", server.base().c_str(), 1);
  auto c = cloudflare_client_new(std::move(account), "tok");
  // ASSERT macros need a function returning void, so a helper that returns a client aborts
  // instead.
  if (!c) std::abort();
  return std::move(*c);
}

TEST(AnalyticsRequests, TheSqlTextIsTheBody) {
  ScriptedHttpServer server({{.body = R"j({"meta":[],"data":[]})j"}});
  auto client = client_on(server, "a/b");
  ASSERT_TRUE(run_task(workers_analytics_engine_query(client, "SELECT now() as _;")));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  // The slash of the account id a/b arrives as %2F, so the id remains a single path segment.
  EXPECT_EQ(seen[0].target, "/client/v4/accounts/a%2Fb/analytics_engine/sql");
  EXPECT_EQ(seen[0].body, "SELECT now() as _;");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
  // Fails only when the type is exactly application/json; a missing header or another type passes.
  EXPECT_FALSE(seen[0].has_header("Content-Type") && seen[0].header("Content-Type") == "application/json");
}

TEST(AnalyticsReplies, RowsInColumnOrder) {
  // The first object lists b before a and has a member that meta lacks, so the cells must follow
  // meta and extra must drop out. The largest 64-bit unsigned value has to stay unsigned, and -2.5
  // is accepted under a UInt64 column because a cell's type follows the JSON value, not the
  // declared type.
  ScriptedHttpServer server({{.body = R"j({"meta":[{"name":"a","type":"String"},{"name":"b","type":"UInt64"}],
      "data":[{"b":18446744073709551615,"a":"x","extra":1},{"a":null,"b":-2.5}],"rows":2})j"}});
  auto out = run_task(workers_analytics_engine_query(client_on(server), "SELECT a, b"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"a", "String"}, {"b", "UInt64"}}));
  EXPECT_EQ(out->rows, (cell::Rows{{cell::CellValue("x"), cell::CellValue(std::uint64_t{18446744073709551615u})},
                                   {cell::CellValue(), cell::CellValue(-2.5)}}));
  EXPECT_FALSE(out->rows_affected);
}

TEST(AnalyticsReplies, ErrorTexts) {
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string outcome;
  };
  // The two cases with a column named twice belong together: the first lookup takes the member
  // out, so the second finds none and the row fails, while with no rows there is no lookup and the
  // same meta passes.
  const Case cases[] = {
      {"400 text", {.status = 400, .body = "bad query"}, "Response: HTTP Status: 400 Bad Request, bad query"},
      {"missing column", {.body = R"j({"meta":[{"name":"a","type":"String"}],"data":[{"b":1}]})j"},
       "Response: Missing column: a"},
      {"column twice", {.body = R"j({"meta":[{"name":"a","type":"String"},{"name":"a","type":"String"}],"data":[{"a":1}]})j"},
       "Response: Missing column: a"},
      {"column twice, no rows", {.body = R"j({"meta":[{"name":"a","type":"String"},{"name":"a","type":"String"}],"data":[]})j"},
       "ok"},
      {"array", {.body = R"j({"meta":[{"name":"a","type":"Array"}],"data":[{"a":[1]}]})j"}, "Response: Unsupported 'array' value."},
      {"object", {.body = R"j({"meta":[{"name":"a","type":"Map"}],"data":[{"a":{}}]})j"}, "Response: Unsupported 'object' value."},
      {"no data", {.body = R"j({"meta":[]})j"}, "HTTP: kind=decode, cause=missing field `data`"},
      {"not json", {.body = "oops"}, "HTTP: kind=decode"},
      {"row not an object", {.body = R"j({"meta":[],"data":[1]})j"}, "HTTP: kind=decode, cause=invalid type: integer `1`"},
  };
  for (const auto& c : cases) {
    // A server for each case, scripted with that case's one reply; client_on then points the API
    // origin at it.
    ScriptedHttpServer server({c.reply});
    auto out = run_task(workers_analytics_engine_query(client_on(server), "SELECT a"));
    const std::string got = out ? "ok" : out.error().message();
    // Compares only as many characters as outcome has, so a decode case can leave out the rest of
    // the parser's wording. A shorter message still fails, since substr then returns less than
    // outcome.
    EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.name;
  }
}

TEST(AnalyticsEngine, ChangesAreRefusedWithoutARequest) {
  // One reply is scripted, for the probe that registry.test sends. The request count checked at
  // the end must still be 1, which shows that connecting and both refusals sent nothing.
  ScriptedHttpServer server({{.body = R"j({"meta":[{"name":"_","type":"DateTime"}],"data":[{"_":"2026-12-15 21:00:00"}]})j"}});
  ::setenv("VELMORINE_CLOUDFLARE_API_ORIGIN", server.base().c_str(), 1);
  database::EngineRegistry registry;
  register_adapters(registry);
  connection_config::WorkersAnalyticsEngineConfig record{"acc", "tok", false};
  auto config = connection_config::ConnectionConfig::of<connection_config::ConnectionKind::WorkersAnalyticsEngine>(record);
  auto tested = run_task(registry.test(config, {}));
  ASSERT_TRUE(tested) << tested.error().message();
  // Looks at the optional inside the result: a passed test carries no text.
  EXPECT_FALSE(*tested);
  EXPECT_EQ(server.requests().at(0).body, "SELECT now() as _;");
  auto conn = run_task(registry.connect(config, {}));
  ASSERT_TRUE(conn);
  const std::string refusal = "Response: Workers Analytics Engine is read-only.";
  EXPECT_EQ(run_task(database::run_execute(*conn, "DELETE FROM t")).error().message(), refusal);
  EXPECT_EQ(run_task(database::run_transaction(*conn, {"DELETE FROM t"})).error().message(), refusal);
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace velmorine::engines::workers_analytics_engine
