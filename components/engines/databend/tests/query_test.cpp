// Statements against the scripted server: the request body, paging, the
// final path, the session carried from reply to request, and the failures.
#include "support/run.hpp"

#include <engines/databend/query.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::databend {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::local_client;
using testing::run_task;

// Takes the members without their outer braces, which it adds itself, and sets nothing but the
// body; a reply that needs a status is built directly, as in the Failures cases.
ScriptedReply reply(std::string members) { return {.body = "{" + members + "}"}; }

// Has to match the user and password that local_options sets; a change there breaks the header
// checks here.
const std::string basic_alice = "Basic YWxpY2U6cHc=";  // alice:pw

// The body is compared as one exact string, so the order of its members and their compact form are
// pinned along with their values.
TEST(DatabendQuery, RequestBodyAndHeaders) {
  ScriptedHttpServer server({reply(R"("state":"Succeeded","data":[],"stats":{"running_time_ms":3})")});
  // The database name holds a quote and a backslash, so the expected body shows both escaped
  // inside the JSON string.
  auto client = local_client(server.port(), "we\"ird\\db");
  ASSERT_TRUE(run_task(databend_query(client, "SELECT 1")));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/query");
  EXPECT_EQ(seen[0].body, R"({"sql":"SELECT 1","session":{"database":"we\"ird\\db","settings":{"format_null_as_str":"0"}},)"
                          R"("string_fields":true,"pagination":{"wait_time_secs":10}})");
  EXPECT_EQ(seen[0].header("Authorization"), basic_alice);
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("User-Agent"), "Velmorine");

  // With no session the member is left out of the body altogether, not sent as null.
  DatabendClient none = client;
  none.session.reset();
  EXPECT_EQ(query_request_body(none, "x"), R"({"sql":"x","string_fields":true,"pagination":{"wait_time_secs":10}})");
}

// Four replies give four requests: the POST, two pages reached through next_uri, and the final
// path. The third reply's next_uri equals its final_uri, so the fourth reply is the final one; it
// still supplies the duration and the session, but neither its error nor its data reaches the
// result.
TEST(DatabendQuery, PagesUpToTheFinalPath) {
  ScriptedHttpServer server({
      reply(R"("state":"Running","data":[["0"]],"stats":{"running_time_ms":1},"next_uri":"/v1/query/q/page/0",)"
            R"("final_uri":"/v1/query/q/final")"),
      reply(R"("state":"Running","schema":[{"name":"n","type":"Int32"}],"data":[["1"],["2"]],"stats":{"running_time_ms":5},)"
            R"("next_uri":"/v1/query/q/page/1","final_uri":"/v1/query/q/final","affect":{"count":2})"),
      reply(R"("state":"Succeeded","schema":[{"name":"x","type":"String"}],"data":[["3"]],"stats":{"running_time_ms":1234.9},)"
            R"("next_uri":"/v1/query/q/final","final_uri":"/v1/query/q/final","affect":{"count":9})"),
      reply(R"("state":"Succeeded","error":{"code":1,"message":"ignored"},"data":[["not read"]],"stats":{"running_time_ms":2000},)"
            R"("session":{"database":"after"})"),
  });
  auto client = local_client(server.port());
  auto out = run_task(databend_query(client, "SELECT n FROM t"));
  ASSERT_TRUE(out) << out.error().message();
  // The columns come from the second reply, the first to bring a schema. The third reply's String
  // schema changes nothing, so its "3" is still read as an Int32 cell.
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"n", "int32"}}));
  // The row "0" came before any schema and is not in the result.
  EXPECT_EQ(out->rows, (cell::Rows{{cell::CellValue(std::int32_t{1})}, {cell::CellValue(std::int32_t{2})},
                                   {cell::CellValue(std::int32_t{3})}}));
  // The count of the second reply stays; the 9 of the third does not replace it.
  EXPECT_EQ(out->rows_affected, 2u);
  EXPECT_EQ(out->duration, 2000u);
  // The session of the reply replaces the client's whole session value and is not merged into it:
  // the "sales" database and the settings are gone.
  EXPECT_EQ(json::to_compact(*client.session), R"({"database":"after"})");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].target, "/v1/query/q/page/0");
  EXPECT_EQ(seen[3].target, "/v1/query/q/final");
  EXPECT_EQ(seen[3].header("Authorization"), basic_alice);
  // Pages are plain GETs that carry the credentials again but no body.
  EXPECT_TRUE(seen[3].body.empty());
}

// The time arrives as a JSON number and ends as unsigned 32-bit milliseconds: 1234.9 loses its
// fraction, -5 becomes 0, and 5000000000 stops at the largest value, 4294967295, instead of
// wrapping.
TEST(DatabendQuery, DurationRules) {
  struct Case {
    std::string time;
    std::uint32_t ms;
  };
  for (const auto& c : std::vector<Case>{{"1234.9", 1234}, {"-5", 0}, {"5000000000", 4294967295u}}) {
    ScriptedHttpServer server({reply(R"("state":"Succeeded","data":[],"stats":{"running_time_ms":)" + c.time + "}")});
    auto client = local_client(server.port());
    auto out = run_task(databend_query(client, "x"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->duration, c.ms) << c.time;
  }
  // A reply still running leaves the duration at the one before.
  ScriptedHttpServer server({reply(R"("state":"Running","data":[],"stats":{"running_time_ms":7},"next_uri":"/p/1")"),
                             reply(R"("state":"Running","data":[],"stats":{"running_time_ms":99})")});
  auto client = local_client(server.port());
  // The second reply has no next_uri, so paging ends there although its state is still Running;
  // the result is a success that keeps 7 and not 99.
  EXPECT_EQ(run_task(databend_query(client, "x"))->duration, 7u);
}

// Both statements must use the same client object, because the session from a reply is stored in
// it. The failed statement returns an error, yet its session goes out with the next request.
TEST(DatabendQuery, SessionOfAFailingReplyIsKept) {
  ScriptedHttpServer server({
      reply(R"("state":"Failed","error":{"code":1025,"message":"Unknown table","detail":""},"data":[],)"
            R"("stats":{"running_time_ms":1},"session":{"txn_state":"Fail"})"),
      reply(R"("state":"Succeeded","data":[],"stats":{"running_time_ms":1})"),
  });
  auto client = local_client(server.port());
  auto failed = run_task(databend_query(client, "SELECT * FROM nope"));
  ASSERT_FALSE(failed);
  // The error's detail is an empty string, so the text has no detail part.
  EXPECT_EQ(failed.error().message(), "Code: 1025, Message: Unknown table");
  ASSERT_TRUE(run_task(databend_query(client, "ROLLBACK")));
  EXPECT_EQ(server.requests()[1].body,
            R"({"sql":"ROLLBACK","session":{"txn_state":"Fail"},"string_fields":true,"pagination":{"wait_time_secs":10}})");
}

// The cases fail at different stages: the HTTP status, the decoding of the reply, and the
// conversion of a cell, where 300 does not fit a UInt8 (at most 255).
TEST(DatabendQuery, Failures) {
  struct Case {
    ScriptedReply reply;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{.status = 401}, "HTTP Status: 401 Unauthorized"},
      {{.status = 401, .body = "no"}, "HTTP Status: 401 Unauthorized, Body: no"},
      {{.body = "{}"}, "HTTP: kind=decode, cause=missing field `state`"},
      {reply(R"("state":"Succeeded","schema":[{"name":"a","type":"UInt8"}],"data":[["300"]],"stats":{"running_time_ms":1})"),
       "Parse int: number too large to fit in target type"},
  };
  for (const auto& c : cases) {
    ScriptedHttpServer server({c.reply});
    auto client = local_client(server.port());
    auto out = run_task(databend_query(client, "x"));
    ASSERT_FALSE(out) << c.message;
    // Compared by its start only, so a message may go on after the expected text.
    EXPECT_TRUE(out.error().message().starts_with(c.message)) << out.error().message();
  }
}

// An empty schema counts as a schema: once the first reply has brought it, the Int8 column of the
// second is not taken up. Cells without a column become strings, nulls stay null, and rows may
// differ in length.
TEST(DatabendQuery, EmptySchemaFixesTheColumns) {
  ScriptedHttpServer server({
      reply(R"("state":"Running","schema":[],"data":[["1"]],"stats":{"running_time_ms":1},"next_uri":"/p/1")"),
      reply(R"("state":"Succeeded","schema":[{"name":"a","type":"Int8"}],"data":[["2",null]],"stats":{"running_time_ms":1})"),
  });
  auto client = local_client(server.port());
  auto out = run_task(databend_query(client, "x"));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->columns.empty());
  EXPECT_EQ(out->rows, (cell::Rows{{cell::CellValue("1")}, {cell::CellValue("2"), cell::CellValue()}}));
}

TEST(DatabendClient, UrlsAndCopies) {
  DatabendOptions o;
  o.host = "::1";
  o.port = 8000;
  o.user = "root";
  o.database = "default";
  auto c = databend_connect(o);
  ASSERT_TRUE(c);
  // A bare IPv6 address needs brackets before the port can follow it; url_host_text leaves a host
  // that already has them unchanged.
  EXPECT_EQ(c->query_url.href(), "http://[::1]:8000/v1/query");
  EXPECT_EQ(url_host_text("[::1]"), "[::1]");
  EXPECT_EQ(url_host_text("192.0.2.10"), "192.0.2.10");
  EXPECT_EQ(json::to_compact(*c->session), R"({"database":"default","settings":{"format_null_as_str":"0"}})");
  DatabendClient copy = clone_databend_client(*c);
  // The copy must own its session: changing it here must not show in the client it was cloned
  // from.
  copy.session = json::Value("changed");
  EXPECT_EQ(json::to_compact(*c->session), R"({"database":"default","settings":{"format_null_as_str":"0"}})");
  // A space cannot stand in a host name, so databend_connect itself returns the error, before any
  // statement is run.
  o.host = "a b";
  EXPECT_TRUE(databend_connect(o).error().message().starts_with("URL error: "));
}

}  // namespace
}  // namespace velmorine::engines::databend
