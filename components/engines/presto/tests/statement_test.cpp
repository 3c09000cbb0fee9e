// The statement protocol against the scripted coordinator: retries, status
// classes, paging, session headers on the wire, the refused next pages, the
// result limits and cancellation.
#include "support/run.hpp"

#include <engines/presto/query.hpp>
#include <engines/presto/statement.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmorine::engines::presto {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::local_client;
using testing::run;

// A body without nextUri ends the statement, so one such reply completes a query.
const std::string done_body = R"({"stats":{"elapsedTimeMillis":5}})";

// Builds a page that points to page n. The text in rest is spliced in after the stats object, so
// it has to begin with a comma. {base} ends up as the scripted server's own address, which is how
// page(1) leads to a GET of /v1/statement/q/1.
std::string page(int n, const std::string& rest = "") {
  return R"({"nextUri":"{base}/v1/statement/q/)" + std::to_string(n) + R"(","stats":{})" + rest + "}";
}

// Only the pointer is kept in the coroutine, so the client has to outlive it. In return, session
// changes made by the query stay visible on the caller's client afterwards. The SQL is taken by
// value and lives in the coroutine frame.
awaitable<Result<cell::QueryOutput, StatementError>> query_on(StatementClient* client, std::string sql) {
  co_return co_await statement_query(*client, std::move(sql));
}

// Folds success and failure into one string, so a table row can state either with a single
// expected value.
std::string outcome(const Result<cell::QueryOutput, StatementError>& r) {
  return r ? "ok" : r.error().message();
}

TEST(RetryAfter, WaitsByTheFirstValue) {
  struct Case {
    std::vector<std::string> values;
    long seconds;
  };
  // Only plain digits with an optional plus sign count as seconds; a sign alone, a fraction, a
  // leading space, a date or a missing header gives 1. The two huge values differ:
  // 18446744073709551615 still fits 64 unsigned bits and is cut to the cap of 60, while the
  // 23-digit one does not fit and is treated as unreadable, giving 1.
  const Case cases[] = {
      {{"3"}, 3},   {{"+3"}, 3}, {{"-3"}, 1},  {{"+"}, 1},  {{"1.5"}, 1},
      {{" 3"}, 1},  {{"Wed, 21 Oct 2015 07:28:00 GMT"}, 1}, {{""}, 1}, {{}, 1},
      {{"0"}, 0},   {{"2", "9"}, 2}, {{"99999999999999999999999"}, 1},
      {{"61"}, 60},  // the cap
      {{"18446744073709551615"}, 60},
  };
  for (const auto& c : cases) {
    http::HeaderMap h;
    // Appending keeps repeated headers apart, so {"2", "9"} really offers two values and the first
    // must win. An empty list leaves the header out altogether.
    for (const auto& v : c.values) h.append("Retry-After", v);
    EXPECT_EQ(retry_after_wait(h, std::chrono::seconds(60)).count(), c.seconds) << (c.values.empty() ? "-" : c.values[0]);
  }
}

struct Scenario {
  std::string name;
  std::vector<ScriptedReply> script;
  std::string outcome;  // "ok" or the error's text
  // Requests the server must have seen. Scripts may hold more replies than this; an unused one
  // shows that the client stopped where it should.
  std::size_t requests;
};

TEST(Statement, RetriesAndStatusClasses) {
  auto status = [](int s, std::string body = "", std::vector<std::pair<std::string, std::string>> h = {}) {
    return ScriptedReply{.status = s, .headers = std::move(h), .body = std::move(body)};
  };
  // A Retry-After of 0 asks for no wait, which keeps the 429 cases quick.
  const auto busy = status(429, "", {{"Retry-After", "0"}});
  // Five retries mean six requests, so in "503 six times" the final 200 is never fetched. The
  // retried statuses here are 429, 502, 503 and 504, while 500 and 599 fail on the first reply.
  // The last case is one POST, five failed GETs and the GET that succeeds, 7 in all. The Latin-1
  // case expects byte E9 to come out as UTF-8 C3 A9, so the reply's charset must be honoured.
  std::vector<Scenario> scenarios{
      {"503 five times then 200", {status(503), status(503), status(503), status(503), status(503), status(200, done_body)},
       "ok", 6},
      {"503 six times",
       {status(503), status(503), status(503), status(503), status(503), status(503), status(200, done_body)},
       "Request failed after 5 retries. Status: 503 Service Unavailable", 6},
      {"a mix ending in 429", {busy, status(502), busy, status(503), status(504), busy},
       "Request failed after 5 retries. Status: 429 Too Many Requests", 6},
      {"500 is not retried", {status(500, "boom"), status(200, done_body)},
       "HTTP Status: 500 Internal Server Error, Body: boom", 1},
      {"599 with no body", {status(599)}, "HTTP Status: 599 <unknown status code>", 1},
      {"401 in latin-1", {status(401, "caf\xe9", {{"Content-Type", "text/plain; charset=ISO-8859-1"}})},
       "HTTP Status: 401 Unauthorized, Body: caf\xc3\xa9", 1},
      {"a body that is no JSON", {status(200, "<html>")},
       "HTTP: kind=decode, cause=expected value at line 1 column 1", 1},
      {"every page retried up to five times",
       {status(200, page(1)), status(503), status(503), status(503), status(503), status(503),
        status(200, done_body)},
       "ok", 7},
  };
  for (auto& s : scenarios) {
    // A new server and client for each scenario keep request counts and session state from leaking
    // into the next one.
    ScriptedHttpServer server(s.script);
    auto client = local_client(trino_dialect, server.port());
    auto r = run(query_on(&client, "SELECT 1"));
    EXPECT_EQ(outcome(r), s.outcome) << s.name;
    EXPECT_EQ(server.requests().size(), s.requests) << s.name;
  }
}

TEST(Statement, RequestsCarryTheSessionAndCredentials) {
  // The replies are used in order by three queries on one client: the first two by the paged
  // query, the third by the one that gets a 500, the fourth by the one whose body cannot be
  // decoded.
  ScriptedHttpServer server({
      {.headers = {{"X-Trino-Set-Catalog", "hive"}, {"X-Trino-Set-Session", "a=1"}}, .body = page(1)},
      {.headers = {{"X-Trino-Started-Transaction-Id", "tx"}}, .body = done_body},
      {.status = 500, .headers = {{"X-Trino-Set-Schema", "ignored"}}},
      {.headers = {{"X-Trino-Set-Schema", "kept"}}, .body = "not json"},
  });
  auto s = testing::local_settings(server.port());
  s.auth = connection_config::HttpPasswordAuth{"secret"};
  auto client = statement_connect(trino_dialect, s);
  ASSERT_TRUE(client);
  // Surrounding blanks and trailing semicolons are stripped before sending, so the body checked
  // below is just "SELECT 1".
  ASSERT_EQ(outcome(run(query_on(&*client, "  SELECT 1;; "))), "ok");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/statement");
  EXPECT_EQ(seen[0].body, "SELECT 1");
  EXPECT_EQ(seen[0].header("Content-Type"), "text/plain");
  // Basic credentials are built from the configured user and password, and the next-page GET must
  // repeat them.
  EXPECT_EQ(seen[0].header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
  EXPECT_EQ(seen[0].header("X-Trino-User"), "alice");
  EXPECT_EQ(seen[0].header("X-Trino-Source"), "Velmorine");
  // The catalog is announced only in the reply to this POST, so the POST itself cannot carry it.
  EXPECT_FALSE(seen[0].has_header("X-Trino-Catalog"));
  // The first page's announcements are in force for the next request.
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].target, "/v1/statement/q/1");
  EXPECT_EQ(seen[1].header("X-Trino-Catalog"), "hive");
  EXPECT_EQ(seen[1].header("X-Trino-Session"), "a=1");
  EXPECT_EQ(seen[1].header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
  // The last page's announcement has no later request in this query to appear on, so it is checked
  // on the client, where the next statement would pick it up.
  EXPECT_EQ(*client->headers.first("X-Trino-Transaction-Id"), "tx");

  // A 500 changes nothing; an undecodable 2xx keeps its session changes.
  EXPECT_EQ(outcome(run(query_on(&*client, "x"))), "HTTP Status: 500 Internal Server Error");
  EXPECT_FALSE(client->headers.contains("X-Trino-Schema"));
  // rfind with position 0 tests for a prefix, leaving the rest of the decoder's text open.
  EXPECT_EQ(outcome(run(query_on(&*client, "x"))).rfind("HTTP: kind=decode, cause=expected ident", 0), 0u);
  EXPECT_EQ(*client->headers.first("X-Trino-Schema"), "kept");
}

TEST(Statement, BearerTokenAndEmptyStatement) {
  ScriptedHttpServer server({{.body = done_body}});
  auto s = testing::local_settings(server.port());
  s.auth = connection_config::HttpJwtAuth{"tok"};
  auto client = statement_connect(presto_dialect, s);
  ASSERT_TRUE(client);
  // A statement of nothing but blanks and semicolons is still sent, as one POST with an empty
  // body.
  ASSERT_EQ(outcome(run(query_on(&*client, " ;;\n "))), "ok");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
  // No reply has set a session property yet, so this one comes with the Presto dialect.
  EXPECT_EQ(seen[0].header("X-Presto-Session"), "offset_clause_enabled=true");
  EXPECT_EQ(seen[0].body, "");
}

TEST(Statement, PagesColumnsCountsAndDuration) {
  // Four rows survive: one from the second page, two from the third and one from the last. The
  // first page's row arrives before any columns are known and is dropped, yet its updateCount
  // still counts.
  ScriptedHttpServer server({
      {.body = page(1, R"(,"data":[[0]],"updateCount":3)")},  // no columns yet: dropped
      {.body = page(2, R"(,"columns":[{"name":"n","type":"BIGINT"},{"name":"b","type":"varbinary"}],
                         "data":[[1,"AAE="]])")},
      {.body = page(3, R"(,"columns":[{"name":"other","type":"x"}],"data":[[2,""],[3,null,"AAE="]],"updateCount":9)")},
      {.body = R"({"stats":{"elapsedTimeMillis":4294967297},"data":[[4,"/w=="]]})"},
  });
  auto client = local_client(trino_dialect, server.port());
  auto r = run(query_on(&client, "SELECT n, b FROM t"));
  ASSERT_TRUE(r) << r.error().message();
  using cell::CellValue;
  // Type names are lower-cased, and the first column list stays in force: the third page's "other"
  // column changes nothing.
  EXPECT_EQ(r->columns, (std::vector<cell::QueryColumn>{{"n", "bigint"}, {"b", "varbinary"}}));
  ASSERT_EQ(r->rows.size(), 4u);
  EXPECT_EQ(r->rows[0], (cell::Row{CellValue(std::int64_t{1}), CellValue(cell::Bytes{0, 1})}));
  // Empty base64 in a varbinary column is an empty byte string, not a null.
  EXPECT_EQ(r->rows[1], (cell::Row{CellValue(std::int64_t{2}), CellValue(cell::Bytes{})}));
  // The third cell lies beyond the two known columns, so it has no type to decode by and its
  // base64 stays text.
  EXPECT_EQ(r->rows[2], (cell::Row{CellValue(std::int64_t{3}), CellValue(), CellValue("AAE=")}));
  EXPECT_EQ(r->rows[3], (cell::Row{CellValue(std::int64_t{4}), CellValue(cell::Bytes{0xFF})}));
  // The first updateCount, 3, is kept and the later 9 ignored.
  EXPECT_EQ(r->rows_affected, 3u);
  // The duration is held in 32 bits: 4294967297 is 2^32 + 1, which wraps to 1.
  EXPECT_EQ(r->duration, 1u);
}

TEST(Statement, AnErrorOnALaterPageDropsEverything) {
  ScriptedHttpServer server({
      {.body = page(1, R"(,"columns":[{"name":"n","type":"integer"}],"data":[[1]])")},
      {.body = page(2, R"(,"data":[[2]])")},
      {.body = R"({"stats":{},"error":{"errorCode":1,"errorName":"SYNTAX_ERROR","errorType":"USER_ERROR",
                  "message":"line 1:1: mismatched input"}})"},
  });
  auto client = local_client(trino_dialect, server.port());
  // The result holds either output or an error, so the rows of the first two pages are gone. The
  // text is built as name, message, then type in brackets.
  EXPECT_EQ(outcome(run(query_on(&client, "SELEC"))), "SYNTAX_ERROR: line 1:1: mismatched input (USER_ERROR)");
}

TEST(Statement, NextPagesOnlyOnTheStatementOrigin) {
  struct Case {
    std::string next;
    std::string outcome;
  };
  const Case cases[] = {
      {"http://127.0.0.2:{port}/v1/statement/q/1", "Refused the next page at http://127.0.0.2:{port}/v1/statement/q/1: "
                                                   "it is not on the statement URL's origin"},
      {"https://127.0.0.1:{port}/v1/statement/q/1", "Refused the next page at https://127.0.0.1:{port}/v1/statement/q/1: "
                                                    "it is not on the statement URL's origin"},
      {"http://127.0.0.1:1/x", "Refused the next page at http://127.0.0.1:1/x: it is not on the statement URL's origin"},
      {"not a url", "HTTP: kind=builder, cause=relative URL without a base"},
      {"HTTP://127.0.0.1:{port}/v1/statement/q/1", "ok"},
  };
  for (const auto& c : cases) {
    ScriptedHttpServer server({{.body = R"({"nextUri":")" + c.next + R"(","stats":{}})"}, {.body = done_body}});
    auto client = local_client(trino_dialect, server.port());
    auto want = c.outcome;
    // The port is known only once the server runs, so it is filled in here, in a copy because the
    // cases are const. The loop ends because the inserted digits never contain the placeholder.
    for (auto at = want.find("{port}"); at != std::string::npos; at = want.find("{port}"))
      want.replace(at, 6, std::to_string(server.port()));
    EXPECT_EQ(outcome(run(query_on(&client, "SELECT 1"))), want) << c.next;
  }
}

TEST(Statement, RowAndByteLimits) {
  const std::string rows = R"(,"columns":[{"name":"n","type":"integer"}],"data":[[1],[2],[3]])";
  {
    ScriptedHttpServer server({{.body = page(1, rows)}, {.body = page(2, rows)}});
    auto client = local_client(trino_dialect, server.port());
    // Each page has three rows, so the second brings the total to 6 and passes 5. Neither page
    // does so alone, which shows that the limit spans pages.
    client.limits.max_rows = 5;
    EXPECT_EQ(outcome(run(query_on(&client, "SELECT n"))), "Result too large: more than 5 rows");
  }
  {
    ScriptedHttpServer server({{.body = page(1, rows)}, {.body = page(2, rows)}});
    auto client = local_client(trino_dialect, server.port());
    // One page body is roughly 127 bytes once {base} is a loopback URL, so the two together pass
    // 150 though neither does alone.
    client.limits.max_bytes = 150;
    EXPECT_EQ(outcome(run(query_on(&client, "SELECT n"))), "Result too large: more than 150 bytes of replies");
  }
}

TEST(Statement, ConnectionRefusedIsNotRetried) {
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the kernel choose a free one. getsockname then reads
  // the choice, and closing the socket leaves a port with no listener on it, which refuses
  // connections.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(probe);
  const auto port = ntohs(addr.sin_port);
  auto client = local_client(trino_dialect, port);
  auto text = outcome(run(query_on(&client, "SELECT 1")));
  // The cause in the middle is worded by the system, so only the start and the trailing URL are
  // compared.
  EXPECT_EQ(text.rfind("HTTP: kind=connect, cause=", 0), 0u) << text;
  const std::string url = ", url=http://127.0.0.1:" + std::to_string(port) + "/v1/statement";
  EXPECT_EQ(text.substr(text.size() - url.size()), url) << text;
}

// Cancelling the statement's task ends a held request (a long poll) and a
// Retry-After wait at once; the coordinator sees the connection go.
TEST(Statement, CancelDuringALongPollAndARetryWait) {
  {
    // The held reply leaves the GET unanswered, so the client is stuck waiting when the cancel
    // comes.
    ScriptedHttpServer server({{.body = page(1)}, {.hold = true}});
    auto client = local_client(trino_dialect, server.port());
    // Spawned rather than run, so this thread stays free to cancel. The task holds a pointer to
    // client, which therefore has to stay alive until join returns.
    auto task = runtime::spawn(testing::rt().executor(), query_on(&client, "SELECT 1"));
    // Two requests seen means the POST was answered and the GET is in flight; cancelling sooner
    // could hit the wrong stage.
    ASSERT_TRUE(server.wait_requests(2));
    task.cancel();
    auto ended = task.join();
    // Cancellation may show as a join without a result or as a statement error; only a successful
    // output is wrong.
    EXPECT_TRUE(!ended || !*ended);
    EXPECT_TRUE(server.wait_abandoned(1));
  }
  {
    ScriptedHttpServer server({{.status = 429, .headers = {{"Retry-After", "3600"}}}, {.body = done_body}});
    auto client = local_client(trino_dialect, server.port());
    auto task = runtime::spawn(testing::rt().executor(), query_on(&client, "SELECT 1"));
    ASSERT_TRUE(server.wait_requests(1));
    task.cancel();
    auto ended = task.join();
    EXPECT_TRUE(!ended || !*ended);
    // The second reply would have finished the query, so a single request shows that the retry was
    // never sent.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

}  // namespace
}  // namespace velmorine::engines::presto
