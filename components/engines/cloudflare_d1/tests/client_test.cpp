// The D1 client against a scripted API: the endpoint URL and its id
// segments, the request on the wire, the reply readings and their texts.
#include <engines/cloudflare_d1/client.hpp>
#include <engines/cloudflare_d1/cloudflare_d1.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::cloudflare_d1 {
namespace {

using test_support::run_task;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

// Drives the D1 client end to end and compares what it sends and returns as exact text. Each test
// takes a config from config_on, builds a client from it and, except in the endpoint test, runs a
// client coroutine through run_task against a ScriptedHttpServer that plays prepared replies and
// records the requests. The defaults "acc", "db" and "tok" reappear in expected URLs and in the
// Authorization header, so changing one means changing those expectations too.
connection_config::CloudflareD1Config config_on(std::optional<std::string> origin, std::string account = "acc",
                                                 std::string database = "db") {
  connection_config::CloudflareD1Config c;
  c.account_id = std::move(account);
  c.database_id = std::move(database);
  c.api_token = "tok";
  c.api_origin = std::move(origin);
  return c;
}

TEST(D1Endpoint, OriginAndIdSegments) {
  struct Case {
    std::optional<std::string> origin;
    std::string account, database, url;  // or the error text
  };
  // An origin's trailing slash is kept, which gives the double slash in the second URL. Reserved
  // characters in an id are percent-encoded, so "a/b?c#d%" stays one path segment instead of
  // starting a new segment, a query or a fragment. Encoding cannot help "." and "..", which URL
  // parsing would resolve away as dot segments, so those ids are refused, with the URL quoted in
  // the error.
  const Case cases[] = {
      {std::nullopt, "acc", "db", "https://api.cloudflare.com/client/v4/accounts/acc/d1/database/db/raw"},
      {"http://127.0.0.1:9/", "acc", "db", "http://127.0.0.1:9//client/v4/accounts/acc/d1/database/db/raw"},
      {"https://x", "a/b?c#d%", "e f", "https://x/client/v4/accounts/a%2Fb%3Fc%23d%25/d1/database/e%20f/raw"},
      {"https://x", "..", "db", "URL error: the account id may not be '..'\n'https://x/client/v4/accounts/../d1/database/db/raw'"},
      {"https://x", "acc", ".", "URL error: the database id may not be '.'\n'https://x/client/v4/accounts/acc/d1/database/./raw'"},
      {"", "acc", "db", "URL error: relative URL without a base\n'/client/v4/accounts/acc/d1/database/db/raw'"},
  };
  for (const auto& c : cases) {
    // No server is needed: the URL is complete, or refused, as soon as the client is built.
    auto client = cloudflare_api_client(config_on(c.origin, c.account, c.database));
    EXPECT_EQ(client ? client->url.href() : client.error().message(), c.url) << c.account;
  }
}

TEST(D1Requests, OnePostWithTheSqlMember) {
  // One reply for each of the two calls below, in order.
  ScriptedHttpServer server({{.body = R"j({"result":[{"results":{"columns":[],"rows":[]},"meta":{"changes":0,"duration":0}}]})j"},
                             {.body = R"j({"result":[{"results":{"columns":[],"rows":[]},"meta":{"changes":2,"duration":0}}]})j"}});
  auto client = cloudflare_api_client(config_on(server.base()));
  ASSERT_TRUE(client);
  ASSERT_TRUE(run_task(d1_execute(*client, "SELECT \"x\"\n")));
  ASSERT_TRUE(run_task(d1_batch(*client, {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2);"})));
  auto seen = server.requests();
  // Must be an ASSERT, since the lines below index both requests.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/client/v4/accounts/acc/d1/database/db/raw");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  // In the raw string \" and \n are two characters each, the JSON escapes of the real quote and
  // line feed in the SQL above.
  EXPECT_EQ(seen[0].body, R"j({"sql":"SELECT \"x\"\n"})j");
  // A transaction is one request: D1 applies the batch whole or not at all.
  EXPECT_EQ(seen[1].body, R"j({"sql":"INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);"})j");
}

TEST(D1Replies, OutputOfTheLastStatement) {
  // The two results differ in columns, rows and meta, so reading the first one, or mixing them,
  // would show up below.
  ScriptedHttpServer server({{.body = R"j({"success":true,"result":[
      {"results":{"columns":["a"],"rows":[[1]]},"meta":{"changes":0,"duration":9}},
      {"results":{"columns":["x","y","z"],"rows":[[[104,105],18446744073709551615,-1],[1.0,"s",null,true]]},
       "meta":{"changes":4,"duration":2.5,"rows_read":2}}]})j"}});
  auto client = cloudflare_api_client(config_on(server.base()));
  auto out = run_task(d1_query_rows(*client, "SELECT 1; SELECT x, y, z FROM t"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"x", ""}, {"y", ""}, {"z", ""}}));
  // A list of numbers becomes bytes. 18446744073709551615 is 2^64-1, too large for a signed 64-bit
  // integer, so it must arrive unsigned, while -1 arrives signed. 1.0 stays a double although it
  // is whole, and null gives the default CellValue.
  EXPECT_EQ(out->rows, (cell::Rows{{cell::CellValue(cell::Bytes{104, 105}), cell::CellValue(std::uint64_t{18446744073709551615u}),
                                    cell::CellValue(std::int64_t{-1})},
                                   {cell::CellValue(1.0), cell::CellValue("s"), cell::CellValue(), cell::CellValue(true)}}));
  EXPECT_EQ(out->rows_affected, 4u);
  // 2.5 rounds half up to 3; rounding half to even would give 2, and adding the first result's 9
  // would give 12.
  EXPECT_EQ(out->duration, 3u);
}

TEST(D1Replies, ErrorTexts) {
  using Cause = runtime::FailureCause;
  auto with_meta = [](std::string meta) {
    return R"j({"result":[{"results":{"columns":["a"],"rows":[[1]]},"meta":)j" + meta + "}]}";
  };
  // The text is pasted unescaped between "[[" and "]]", so a case can close the row and open
  // others: "1],5,[2" yields the rows [[1],5,[2]].
  auto with_cell = [](std::string cell) {
    return R"j({"result":[{"results":{"columns":["a"],"rows":[[)j" + cell + R"j(]]},"meta":{"changes":0,"duration":0}}]})j";
  };
  struct Case {
    std::string name;
    ScriptedReply reply;
    // "ok " and the rounded duration for a success, otherwise the start of the error message.
    std::string outcome;
    // Not checked when the query succeeds, so the "ok" cases just fill it with Unclassified.
    Cause cause;  // of a failure
  };
  // With several errors the last one is reported, here -10000 rather than 1. An error status does
  // not excuse the body from being JSON: the 502 page fails as a decode error, not as a status. A
  // list cell must hold only integers that fit a byte, so 300, 1.5 and "a" all give the same blob
  // text.
  const Case cases[] = {
      {"empty result", {.body = R"j({"result":[]})j"}, "Response: No results", Cause::ServerRefusal},
      {"no meta", {.body = R"j({"result":[{"results":{"columns":[],"rows":[]}}]})j"},
       "HTTP: kind=decode, cause=missing field `meta`", Cause::Protocol},
      {"negative changes", {.body = with_meta(R"j({"changes":-1,"duration":0})j")},
       "HTTP: kind=decode, cause=invalid value: integer `-1`, expected u64", Cause::Protocol},
      {"duration 0.4", {.body = with_meta(R"j({"changes":0,"duration":0.4})j")}, "ok 0", Cause::Unclassified},
      {"duration 0.5", {.body = with_meta(R"j({"changes":0,"duration":0.5})j")}, "ok 1", Cause::Unclassified},
      {"403 two errors",
       {.status = 403, .body = R"j({"errors":[{"code":1,"message":"first"},{"code":-10000,"message":"Authentication error"}]})j"},
       "Response: HTTP Status: 403 Forbidden, Code: -10000, Message: Authentication error", Cause::Login},
      {"500 no errors", {.status = 500, .body = R"j({"errors":[]})j"}, "Response: HTTP Status: 500 Internal Server Error",
       Cause::ServerRefusal},
      {"502 html", {.status = 502, .body = "<html>bad gateway</html>"},
       "HTTP: kind=decode, cause=expected value at line 1 column 1", Cause::Protocol},
      {"blob out of range", {.body = with_cell("[300]")}, "Response: Invalid blob value.", Cause::Protocol},
      {"blob of floats", {.body = with_cell("[1.5]")}, "Response: Invalid blob value.", Cause::Protocol},
      {"blob of text", {.body = with_cell(R"j(["a"])j")}, "Response: Invalid blob value.", Cause::Protocol},
      {"object", {.body = with_cell(R"j({"a":1})j")}, "Response: Unsupported 'object' value.", Cause::Protocol},
      // Rows read one at a time still answer as the whole reply decodes:
      // a row that is no list fails the reply before any cell's text.
      {"a row that is no list after one that reads", {.body = with_cell(R"j(1],5,[2)j")},
       "HTTP: kind=decode, cause=invalid type: integer `5`, expected a sequence", Cause::Protocol},
      {"a row that is no list after a cell that fails", {.body = with_cell(R"j({"a":1}],5,[2)j")},
       "HTTP: kind=decode, cause=invalid type: integer `5`, expected a sequence", Cause::Protocol},
  };
  for (const auto& c : cases) {
    // A new server for each case, so a reply left unread cannot answer the next one.
    ScriptedHttpServer server({c.reply});
    auto client = cloudflare_api_client(config_on(server.base()));
    auto out = run_task(d1_query_rows(*client, "SELECT a"));
    const std::string got = out ? "ok " + std::to_string(out->duration) : out.error().message();
    // Only as many characters as the outcome has are compared, so a case may leave off a message's
    // tail. It also means "ok 1" would accept "ok 10".
    EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.name;
    if (!out) {
      // Compared by name so that a mismatch prints readable words.
      EXPECT_EQ(runtime::failure_cause_name(out.error().cause()), runtime::failure_cause_name(c.cause)) << c.name;
    }
  }
}

// A CR LF inside the token would end the Authorization line and start a second header. The client
// is still built with such a token; the error comes from the call that would send it.
TEST(D1Requests, TokenThatCannotFormAHeaderSendsNothing) {
  ScriptedHttpServer server(std::vector<ScriptedReply>{});
  auto config = config_on(server.base());
  config.api_token = "tok\r\nX-Other: 1";
  auto client = cloudflare_api_client(config);
  auto out = run_task(d1_execute(*client, "SELECT 1"));
  ASSERT_FALSE(out);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.error().message().rfind("HTTP: kind=builder", 0), 0u) << out.error().message();
  // Shows that the failure came before anything reached the wire, not from a reply.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace velmorine::engines::cloudflare_d1
