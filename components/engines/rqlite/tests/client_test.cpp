// The rqlite client against a scripted server: the requests on the wire, the
// reply readings and their error texts, the URL rules and the credentials.
#include <engines/rqlite/client.hpp>
#include <engines/rqlite/rqlite.hpp>
#include <database/run.hpp>
#include <runtime/base64.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::rqlite {
namespace {

using test_support::run_task;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

// Settings for plain http to a loopback port without credentials; a test changes what it is about
// before connecting.
RqliteSettings local(std::uint16_t port) {
  RqliteSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  return s;
}

// Aborts on failure because a helper that returns a value cannot use gtest's fatal assertions.
// Connecting only builds the endpoint URLs, so this works even when nothing listens on the port.
RqliteClient client_on(RqliteSettings s) {
  auto c = rqlite_connect(std::move(s));
  if (!c) std::abort();
  return std::move(*c);
}

// One integer cell under one typed column, enough for a select, a query and the probe of a
// connection test alike.
const std::string one_row =
    R"j({"results":[{"columns":["1"],"types":["integer"],"values":[[1]],"time":0.000123}]})j";

// The replies are served in the order they are listed, so the calls, the replies and `want` must
// keep the same order.
TEST(RqliteRequests, EachOperationHasItsEndpointAndBody) {
  ScriptedHttpServer server({{.body = one_row},
                             {.body = one_row},
                             {.body = R"j({"results":[{"rows_affected":1}]})j"},
                             {.body = R"j({"results":[{},{}]})j"},
                             {.body = R"j({"build":{"version":"v8.1"},"store":{"sqlite3":{"version":"3.45"}}})j"}});
  auto c = client_on(local(server.port()));
  EXPECT_TRUE(run_task(rqlite_select(c, "SELECT 1")));
  // The quotes, the backslash and the newline in this text show that it is escaped when it becomes
  // a JSON string.
  EXPECT_TRUE(run_task(rqlite_query(c, "SELECT \"a\\b\"\n")));
  // Two statements in one text stay a single array element, whereas the transaction below sends
  // one element per text.
  EXPECT_TRUE(run_task(rqlite_execute(c, "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)")));
  EXPECT_TRUE(run_task(rqlite_transaction(c, {"INSERT INTO t VALUES (1)", "DELETE FROM t"})));
  auto version = run_task(rqlite_version(c));
  ASSERT_TRUE(version) << version.error().message();
  // The build version brings its own "v" from the reply; the SQLite version arrives as "3.45" and
  // has one put before it.
  EXPECT_EQ(*version, "rqlite: v8.1, SQLite: v3.45");

  struct Want {
    std::string method, target, body;
  };
  const Want want[] = {
      {"POST", "/db/query?blob_array", R"j(["SELECT 1"])j"},
      {"POST", "/db/request?blob_array&timings", R"j(["SELECT \"a\\b\"\n"])j"},
      {"POST", "/db/execute", R"j(["INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"])j"},
      {"POST", "/db/execute?transaction", R"j(["INSERT INTO t VALUES (1)","DELETE FROM t"])j"},
      {"GET", "/status", ""},
  };
  auto seen = server.requests();
  // Fatal, because the loop below indexes both lists up to 5.
  ASSERT_EQ(seen.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(seen[i].method, want[i].method) << i;
    EXPECT_EQ(seen[i].target, want[i].target) << i;
    EXPECT_EQ(seen[i].body, want[i].body) << i;
    EXPECT_EQ(seen[i].header("User-Agent"), "Velmorine") << i;
    // The first four requests post JSON; the GET has no body and so names no content type, which
    // reads here as an empty string.
    EXPECT_EQ(seen[i].header("Content-Type"), i < 4 ? "application/json" : "") << i;
    EXPECT_FALSE(seen[i].has_header("Authorization")) << i;
  }
}

// Credentials are sent as HTTP Basic unless both halves are empty, in which case there is no
// header at all. A colon in the password does no harm, since Basic splits at the first one:
// "u:p@ss:w" reads back as "u" and "p@ss:w".
TEST(RqliteRequests, CredentialsGoInTheHeaderNeverInTheUrl) {
  struct Case {
    std::optional<std::pair<std::string, std::string>> credentials;
    std::string header;  // "" for none
  };
  const Case cases[] = {
      {std::pair<std::string, std::string>{"u", "p@ss:w"}, "Basic " + runtime::base64_encode("u:p@ss:w")},
      {std::pair<std::string, std::string>{"u", ""}, "Basic " + runtime::base64_encode("u:")},
      {std::pair<std::string, std::string>{"", "p"}, "Basic " + runtime::base64_encode(":p")},
      {std::pair<std::string, std::string>{"", ""}, ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // A server per case with a single 401 to give. The call must fail on it after one request, so
    // a refusal is not retried.
    ScriptedHttpServer server(std::vector<ScriptedReply>{{.status = 401}});
    auto s = local(server.port());
    s.credentials = c.credentials;
    auto client = client_on(s);
    auto out = run_task(rqlite_execute(client, "SELECT 1"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Response: HTTP Status: 401 Unauthorized");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Authorization"), c.header);
    // Error texts quote the URL, so neither half of the credentials may be stored in it.
    EXPECT_EQ(client.endpoints->execute_url.username(), "");
    EXPECT_EQ(client.endpoints->execute_url.password(), "");
  }
}

// A failed connection gives the most detailed text, with its kind and URL, which makes it the
// place where credentials could show.
TEST(RqliteRequests, NoErrorShowsTheCredentials) {
  auto s = local(1);  // nothing listens on port 1
  s.credentials = std::pair<std::string, std::string>{"user", "s3cret"};
  auto out = run_task(rqlite_execute(client_on(s), "SELECT 1"));
  ASSERT_FALSE(out);
  const std::string text = out.error().message();
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("HTTP: kind=connect", 0), 0u) << text;
  EXPECT_NE(text.find("url=http://127.0.0.1:1/db/execute"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  // A bare substring search: it holds only while nothing else in the text, such as the path,
  // contains "user".
  EXPECT_EQ(text.find("user"), std::string::npos) << text;
}

// A bare IPv6 address gets its brackets and a bracketed one keeps them. A host with a colon is
// read as an IPv6 address, so "localhost:4001" is refused rather than split into host and port.
TEST(RqliteConnect, HostAndUrlRules) {
  struct Case {
    std::string host;
    bool https;
    std::string status_url;  // or the error
  };
  const Case cases[] = {
      {"localhost", false, "http://localhost:4001/status"},
      {"localhost", true, "https://localhost:4001/status"},
      {"::1", false, "http://[::1]:4001/status"},
      {"[::1]", false, "http://[::1]:4001/status"},
      {"localhost:4001", false, "URL error: invalid IPv6 address"},
      {"", false, "URL error: empty host"},
  };
  for (const auto& c : cases) {
    RqliteSettings s;
    s.host = c.host;
    s.port = 4001;
    s.https = c.https;
    auto client = rqlite_connect(s);
    // One expected text serves both outcomes, because a URL error is found while connecting,
    // before any request.
    EXPECT_EQ(client ? client->endpoints->status_url.href() : client.error().message(), c.status_url) << c.host;
  }
}

// Reads each reply twice because the two calls judge it differently. A select needs a result and
// converts its cells; a transaction looks only for errors, so an empty list or a bad cell is "ok"
// to it. A body that does not fit the records fails both.
TEST(RqliteReplies, ErrorTextsAndReadings) {
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string select, transaction;  // "ok" or the error text
  };
  // A blob cell is an array of integers from 0 to 255; 256, -1 and 1.0 each break that rule.
  const std::string blob_error = "Response: Invalid 'blob' value.";
  // An error counts in the first result as in the last. Columns in decode errors start at 1: the
  // stray 5 is the 34th character of its body, the last digit of -1 the 31st, and the closing
  // brace of `{}` the 2nd. A status error gains its "Message:" part only when the reply has a
  // body.
  const Case cases[] = {
      {"401 empty", {.status = 401}, "Response: HTTP Status: 401 Unauthorized",
       "Response: HTTP Status: 401 Unauthorized"},
      {"500 body", {.status = 500, .body = "boom"}, "Response: HTTP Status: 500 Internal Server Error, Message: boom",
       "Response: HTTP Status: 500 Internal Server Error, Message: boom"},
      {"599", {.status = 599}, "Response: HTTP Status: 599 <unknown status code>",
       "Response: HTTP Status: 599 <unknown status code>"},
      {"no results", {.body = R"j({"results":[]})j"}, "Response: No results", "ok"},
      {"first of two fails", {.body = R"j({"results":[{"error":"no such table: x"},{"values":[[1]]}]})j"},
       "Response: no such table: x", "Response: no such table: x"},
      {"last fails", {.body = R"j({"results":[{},{"error":"UNIQUE constraint failed"}]})j"},
       "Response: UNIQUE constraint failed", "Response: UNIQUE constraint failed"},
      {"blob 256", {.body = R"j({"results":[{"values":[[[256]]]}]})j"}, blob_error, "ok"},
      {"blob -1", {.body = R"j({"results":[{"values":[[[-1]]]}]})j"}, blob_error, "ok"},
      {"blob 1.0", {.body = R"j({"results":[{"values":[[[1.0]]]}]})j"}, blob_error, "ok"},
      {"object", {.body = R"j({"results":[{"values":[[{"a":1}]]}]})j"}, "Response: Unsupported 'object' value.", "ok"},
      // Rows read one at a time still answer as the whole reply decodes
      // (as the transaction reads it): a row that is no list first.
      {"a row that is no list after a cell that fails", {.body = R"j({"results":[{"values":[[{"a":1}],5]}]})j"},
       "HTTP: kind=decode, cause=invalid type: integer `5`, expected a sequence at line 1 column 34",
       "HTTP: kind=decode, cause=invalid type: integer `5`, expected a sequence at line 1 column 34"},
      {"not json", {.body = "<html>"},
       "HTTP: kind=decode, cause=expected value at line 1 column 1",
       "HTTP: kind=decode, cause=expected value at line 1 column 1"},
      {"no results key", {.body = "{}"}, "HTTP: kind=decode, cause=missing field `results` at line 1 column 2",
       "HTTP: kind=decode, cause=missing field `results` at line 1 column 2"},
      {"negative rows_affected", {.body = R"j({"results":[{"rows_affected":-1}]})j"},
       "HTTP: kind=decode, cause=invalid value: integer `-1`, expected u64 at line 1 column 31",
       "HTTP: kind=decode, cause=invalid value: integer `-1`, expected u64 at line 1 column 31"},
  };
  for (const auto& c : cases) {
    // The same reply twice, one for each of the two calls below.
    ScriptedHttpServer server({c.reply, c.reply});
    auto client = client_on(local(server.port()));
    auto rows = run_task(rqlite_select(client, "SELECT x"));
    EXPECT_EQ(rows ? "ok" : rows.error().message(), c.select) << c.name;
    auto tx = run_task(rqlite_transaction(client, {"SELECT x"}));
    EXPECT_EQ(tx ? "ok" : tx.error().message(), c.transaction) << c.name;
  }
}

// Follows the conversion from JSON to cells, columns and milliseconds, with the odd and
// out-of-range values a reply can hold. Each query takes the next of the four replies.
TEST(RqliteReplies, QueryOutputFromOneResult) {
  ScriptedHttpServer server({
      {.body = one_row},
      {.body = R"j({"results":[{"columns":["a","b","c"],"types":["blob","real"],"values":[[[104,105],1.5,"x"],[null,18446744073709551615,-1]],"rows_affected":2,"time":2.5}]})j"},
      {.body = R"j({"results":[{"columns":["a"],"values":[[1]],"time":-1}]})j"},
      {.body = R"j({"results":[{"time":5000000}]})j"},
  });
  auto client = client_on(local(server.port()));
  auto first = run_task(rqlite_query(client, "SELECT 1"));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->columns, (std::vector<cell::QueryColumn>{{"1", "integer"}}));
  EXPECT_EQ(first->rows, (cell::Rows{{cell::CellValue(std::int64_t{1})}}));
  EXPECT_FALSE(first->rows_affected);
  // 0.000123 s is 0.123 ms, which comes out as 0 whole milliseconds.
  EXPECT_EQ(first->duration, 0u);

  auto second = run_task(rqlite_query(client, "SELECT a, b, c"));
  ASSERT_TRUE(second) << second.error().message();
  // Names and types are paired up to the shorter list: three names with two types give two
  // columns, while the rows keep their three cells.
  EXPECT_EQ(second->columns, (std::vector<cell::QueryColumn>{{"a", "blob"}, {"b", "real"}}));
  // The JSON shape decides the cell: an array becomes bytes, null an empty value, and an integer
  // is signed unless it fits only the unsigned type, as 18446744073709551615 does.
  EXPECT_EQ(second->rows, (cell::Rows{{cell::CellValue(cell::Bytes{104, 105}), cell::CellValue(1.5), cell::CellValue("x")},
                                      {cell::CellValue(), cell::CellValue(std::uint64_t{18446744073709551615u}),
                                       cell::CellValue(std::int64_t{-1})}}));
  EXPECT_EQ(second->rows_affected, 2u);
  // 2.5 s as milliseconds.
  EXPECT_EQ(second->duration, 2500u);

  auto third = run_task(rqlite_query(client, "SELECT a"));
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->columns.empty());  // no "types": no columns
  // The reply's time of -1 is raised to 0 rather than wrapping in the unsigned duration.
  EXPECT_EQ(third->duration, 0u);
  auto fourth = run_task(rqlite_query(client, "SELECT a"));
  ASSERT_TRUE(fourth);
  // 5000000 s would be 5000000000 ms, more than 32 bits hold, so the duration stops at their
  // maximum.
  EXPECT_EQ(fourth->duration, 4294967295u);
}

// A connection test first sends a probe and asks for the status only when that succeeds. Three
// tests therefore use up the five replies as two, two and one.
TEST(RqliteEngine, TestAsksForTheVersionAfterTheProbe) {
  ScriptedHttpServer server({{.body = one_row},
                             {.body = R"j({"build":{"version":"v8"},"store":{"sqlite3":{"version":"3.46.1"}}})j"},
                             {.body = one_row},
                             {.body = R"j({"build":{"version":"v8"}})j"},
                             {.status = 503}});
  database::EngineRegistry registry;
  register_adapters(registry);
  connection_config::RqliteConfig record;
  record.host = "127.0.0.1";
  record.port = server.port();
  auto config = connection_config::ConnectionConfig::of<connection_config::ConnectionKind::Rqlite>(record);
  auto version = run_task(registry.test(config, {}));
  ASSERT_TRUE(version) << version.error().message();
  EXPECT_EQ(*version, "rqlite: v8, SQLite: v3.46.1");
  auto missing_store = run_task(registry.test(config, {}));
  ASSERT_FALSE(missing_store);
  // The probe passes here and the status reply is what fails. Only the start is compared, leaving
  // out the position that follows.
  EXPECT_EQ(missing_store.error().message().rfind("HTTP: kind=decode, cause=missing field `store`", 0), 0u)
      << missing_store.error().message();
  auto down = run_task(registry.test(config, {}));
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message(), "Response: HTTP Status: 503 Service Unavailable");
  EXPECT_EQ(server.requests().size(), 5u);  // the failed probe asks for no status
}

}  // namespace
}  // namespace velmorine::engines::rqlite
