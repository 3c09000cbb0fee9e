// The remote Turso client: the pipeline records as read from a reply, the
// URL rules, the request bodies, the conversions of cells and the error
// texts, against a scripted server.
#include <engines/turso/local_opener.hpp>
#include <engines/turso/remote_client.hpp>
#include <engines/turso/turso.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::turso {
namespace {

using test_support::run_task;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

// Reduces a decoded response to a short word, or to the decoder's message, so that one table can
// hold good and bad inputs. An execute response adds its row count.
std::string read_outcome(std::string_view text) {
  auto r = json::from_json<StreamResponse>(text);
  if (!r) return r.error().message();
  return std::visit([](const auto& v) -> std::string {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, ExecuteResponse>) return "execute " + std::to_string(v.result.rows.size());
    else if constexpr (std::is_same_v<T, SequenceResponse>) return "sequence";
    else return "close";
  }, *r);
}

// The type tag chooses the record, wherever it stands among the fields. Tag names are matched by
// exact case, and a missing or repeated tag is refused.
TEST(PipelineRecords, TaggedReadings) {
  struct Case {
    std::string text, outcome;
  };
  // One row with all five kinds of cell, the tag first in some and last in others. It also holds
  // an unknown field x, which is skipped, and a float written as the whole number 3, which is
  // accepted.
  const std::string result = R"j("result":{"cols":[],"rows":[[{"type":"null","value":null},{"x":1,"type":"integer","value":"5"},{"type":"float","value":3},{"value":"t","type":"text"},{"type":"blob","base64":"AAE"}]],"affected_row_count":0})j";
  const Case cases[] = {
      {R"j({"type":"execute",)j" + result + "}", "execute 1"},
      {"{" + result + R"j(,"type":"execute"})j", "execute 1"},
      {R"j({"type":"close","extra":[1]})j", "close"},
      {R"j({"type":"sequence"})j", "sequence"},
      {R"j({"type":"execute"})j", "missing field `result`"},
      {R"j({"type":"Execute"})j", "unknown variant `Execute`, expected one of `execute`, `sequence`, `close`"},
      {R"j({"type":""})j", "unknown variant ``, expected one of `execute`, `sequence`, `close`"},
      {R"j({"result":{}})j", "missing field `type`"},
      {R"j({"type":"close","type":"close"})j", "duplicate field `type`"},
  };
  // Compares only as much as the expected text holds, because the decoder may add the position
  // after it.
  for (const auto& c : cases) EXPECT_EQ(read_outcome(c.text).substr(0, c.outcome.size()), c.outcome) << c.text;
}

// Integers must arrive as strings and floats as numbers; neither takes the other's form. Blobs
// carry their text in base64 and not in value.
TEST(PipelineRecords, ValueAndResultRefusals) {
  struct Case {
    std::string cell, error;  // "" for a cell that reads
  };
  const Case cases[] = {
      {"null", "invalid type: null"},
      {R"j({"type":"integer","value":1})j", "invalid type: integer `1`, expected a string"},
      {R"j({"type":"float","value":"1"})j", "invalid type: string \"1\", expected f64"},
      {R"j({"type":"float","value":3})j", ""},
      {R"j({"type":"text"})j", "missing field `value`"},
      {R"j({"type":"blob","value":"AA"})j", "missing field `base64`"},
  };
  for (const auto& c : cases) {
    auto r = json::from_json<StatementResult>(R"j({"cols":[],"rows":[[)j" + c.cell + R"j(]],"affected_row_count":0})j");
    EXPECT_EQ(r ? "" : r.error().message().substr(0, c.error.size()), c.error) << c.cell;
  }
  // The row count must be a whole number that is not negative, and 1.0 is refused for its form
  // although its value is whole. A duration may be left out, but null is refused.
  const Case results[] = {
      {R"j({"cols":[],"rows":[],"affected_row_count":18446744073709551615,"more":1})j", ""},
      {R"j({"cols":[],"rows":[],"affected_row_count":-1})j", "invalid value: integer `-1`"},
      {R"j({"cols":[],"rows":[],"affected_row_count":1.0})j", "invalid type: floating point `1.0`"},
      {R"j({"cols":[],"rows":[],"affected_row_count":0,"query_duration_ms":null})j", "invalid type: null"},
      {R"j({"cols":[{"decltype":"INT"}],"rows":[],"affected_row_count":0})j", "missing field `name`"},
      {R"j({"cols":[],"affected_row_count":0})j", "missing field `rows`"},
  };
  for (const auto& c : results) {
    auto r = json::from_json<StatementResult>(c.cell);
    EXPECT_EQ(r ? "" : r.error().message().substr(0, c.error.size()), c.error) << c.cell;
  }
  auto error = json::from_json<RemoteError>(R"j({"message":"m"})j");
  ASSERT_FALSE(error);
  // The 21 characters take in the space after the field name, so the message goes on past it.
  EXPECT_EQ(error.error().message().substr(0, 21), "missing field `code` ");
}

// Checks the finished URL or the error text, whichever pipeline_url_of yields, against one string.
TEST(TursoUrl, PipelineUrlRules) {
  struct Case {
    std::string configured, result;
  };
  const Case cases[] = {
      {"libsql://db-me.turso.io", "https://db-me.turso.io/v2/pipeline"},
      {"  turso://db.example.com/  \n", "https://db.example.com/v2/pipeline"},
      {"http://127.0.0.1:8080/base/?q=1#f", "http://127.0.0.1:8080/base/v2/pipeline?q=1#f"},
      {"https://h/a//", "https://h/a/v2/pipeline"},
      {"LIBSQL://h", "Unsupported URL scheme 'libsql'"},
      {"ws://h", "Unsupported URL scheme 'ws'"},
      {"not a url", "URL error: relative URL without a base\n'not a url'"},
  };
  for (const auto& c : cases) {
    auto u = pipeline_url_of(c.configured);
    EXPECT_EQ(u ? u->href() : u.error().message(), c.result) << c.configured;
  }
}

// The bodies are compared as whole strings, so field order and the absence of spaces are fixed
// here too; a change in either breaks the test even if the JSON means the same.
TEST(TursoBodies, CompactAndEscaped) {
  EXPECT_EQ(execute_pipeline_body("SELECT 1"),
            R"j({"requests":[{"type":"execute","stmt":{"sql":"SELECT 1"}},{"type":"close"}]})j");
  // The input holds a real quote, backslash and line break. The raw string on the right shows each
  // as the two characters that travel in the JSON.
  EXPECT_EQ(execute_pipeline_body("a\"b\\c\nd"),
            R"j({"requests":[{"type":"execute","stmt":{"sql":"a\"b\\c\nd"}},{"type":"close"}]})j");
  EXPECT_EQ(sequence_pipeline_body("BEGIN;"), R"j({"requests":[{"type":"sequence","sql":"BEGIN;"},{"type":"close"}]})j");
  // The first statement gains a semicolon; the second has one already and keeps the spaces after
  // it. In the next check a blank statement is not dropped but is ended like any other.
  EXPECT_EQ(transaction_text({"SELECT 1", "SELECT 2;  "}), "BEGIN;\nSELECT 1;\nSELECT 2;  \nCOMMIT;");
  EXPECT_EQ(transaction_text({"  "}), "BEGIN;\n  ;\nCOMMIT;");
  EXPECT_EQ(transaction_text({}), "BEGIN;\nCOMMIT;");
}

// Takes one cell through both stages, the JSON decode and the conversion. The "read: " prefix
// marks a failure of the first, so a case cannot pass by failing at the wrong stage.
std::string cell_outcome(const std::string& cell) {
  auto result = json::from_json<StatementResult>(R"j({"cols":[],"rows":[[)j" + cell + R"j(]],"affected_row_count":0})j");
  if (!result) return "read: " + result.error().message();
  auto out = statement_result_to_output(std::move(*result));
  if (!out) return out.error().message();
  // The body above holds exactly one row with one cell; at() throws if the conversion loses
  // either.
  const auto& v = out->rows.at(0).at(0);
  if (auto* i = std::get_if<std::int64_t>(&v.value)) return "i64 " + std::to_string(*i);
  if (auto* b = std::get_if<cell::Bytes>(&v.value)) {
    std::string s = "bytes";
    for (auto x : *b) s += " " + std::to_string(x);
    return s;
  }
  // Stands for a cell kind these cases do not expect, so a wrong kind shows up as a mismatch.
  return "other";
}

TEST(TursoCells, IntegersAndBlobs) {
  struct Case {
    std::string cell, outcome;
  };
  auto integer = [](std::string t) { return R"j({"type":"integer","value":")j" + t + R"j("})j"; };
  auto blob = [](std::string t) { return R"j({"type":"blob","base64":")j" + t + R"j("})j"; };
  // The integers sit on both sides of each int64 bound, where the sign decides between "too large"
  // and "too small". For the blobs, "AAE" carries 18 bits: two bytes, 0 and 1, and two spare bits
  // that must be zero. "AAF" sets one of the spare bits and is refused at its last symbol, byte
  // 70. "AAAAA" leaves a single symbol over, whose six bits cannot fill a byte.
  const Case cases[] = {
      {integer("+5"), "i64 5"},
      {integer("-0"), "i64 0"},
      {integer("007"), "i64 7"},
      {integer("9223372036854775807"), "i64 9223372036854775807"},
      {integer("-9223372036854775808"), "i64 -9223372036854775808"},
      {integer("9223372036854775808"), "Invalid integer value '9223372036854775808': number too large to fit in target type"},
      {integer("-9223372036854775809"), "Invalid integer value '-9223372036854775809': number too small to fit in target type"},
      {integer(" 1"), "Invalid integer value ' 1': invalid digit found in string"},
      {integer("-"), "Invalid integer value '-': invalid digit found in string"},
      {integer(""), "Invalid integer value '': cannot parse integer from empty string"},
      {blob("AAE"), "bytes 0 1"},
      {blob(""), "bytes"},
      {blob("AAE="), "Invalid blob value: Invalid padding"},
      {blob("AAF"), "Invalid blob value: Invalid last symbol 70, offset 2."},
      {blob("AA-A"), "Invalid blob value: Invalid symbol 45, offset 2."},
      {blob("AAAAA"), "Invalid blob value: Invalid input length: 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_outcome(c.cell), c.outcome) << c.cell;
}

// The same result is decoded with different durations, so the columns, rows and count must come
// out alike each time.
TEST(TursoCells, ColumnsCountsAndDurations) {
  struct Case {
    std::string extra;
    std::uint32_t duration;
  };
  // A missing duration counts as 0. 2.5 rounds up to 3, 0.4 down to 0, a negative one becomes 0,
  // and 5000000000000 stops at the largest uint32.
  const Case cases[] = {{"", 0}, {R"j(,"query_duration_ms":2.5)j", 3}, {R"j(,"query_duration_ms":0.4)j", 0},
                        {R"j(,"query_duration_ms":-3)j", 0}, {R"j(,"query_duration_ms":5000000000000)j", 4294967295u}};
  for (const auto& c : cases) {
    // The three columns have a declared type, a null one and none at all; the last two both end as
    // an empty string. The rows hold one cell and no cell, which shows that rows are neither
    // padded nor checked against the columns.
    auto r = json::from_json<StatementResult>(R"j({"cols":[{"name":"a","decltype":"INT"},{"name":"b","decltype":null},{"name":"c"}],"rows":[[{"type":"float","value":1.5}],[]],"affected_row_count":3)j" +
                                              c.extra + "}");
    ASSERT_TRUE(r) << r.error().message();
    auto out = statement_result_to_output(std::move(*r));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"a", "INT"}, {"b", ""}, {"c", ""}}));
    EXPECT_EQ(out->rows, (cell::Rows{{cell::CellValue(1.5)}, {}}));
    EXPECT_EQ(out->rows_affected, 3u);
    EXPECT_EQ(out->duration, c.duration) << c.extra;
  }
}

const std::string ok_execute =
    R"j({"type":"ok","response":{"type":"execute","result":{"cols":[{"name":"1"}],"rows":[[{"type":"integer","value":"1"}]],"affected_row_count":0}}})j";
const std::string ok_close = R"j({"type":"ok","response":{"type":"close"}})j";
// The two errors list code and message in opposite order, so reading them must not depend on it.
// Their texts differ, which lets a case tell which one was reported.
const std::string error_a = R"j({"type":"error","error":{"message":"no such table: x","code":"SQLITE_ERROR"}})j";
const std::string error_b = R"j({"type":"error","error":{"code":"STREAM_CLOSED","message":"closed"}})j";

// Drives a whole query against a scripted reply and compares the final text, covering the status
// check, the decode, the count, the errors and the response type in turn.
TEST(TursoExchange, OutcomesOfOneQuery) {
  // Joins the given results into a pipeline reply; an empty list gives a valid reply with no
  // results.
  auto results = [](std::vector<std::string> r) {
    std::string s = R"j({"results":[)j";
    for (std::size_t i = 0; i < r.size(); ++i) s += (i ? "," : "") + r[i];
    return s + "]}";
  };
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string outcome;
  };
  // With both results failed, the first error is reported. With only the close failed, the query
  // fails too, although its rows had arrived. A reply that decodes but starts with a close
  // response is refused by its type. Status 599 has no known reason phrase, so a placeholder takes
  // its place.
  const Case cases[] = {
      {"ok", {.body = results({ok_execute, ok_close})}, "ok"},
      {"401", {.status = 401, .body = "Unauthorized"}, "HTTP Status: 401 Unauthorized, Body: Unauthorized"},
      {"401 empty", {.status = 401}, "HTTP Status: 401 Unauthorized"},
      {"599", {.status = 599}, "HTTP Status: 599 <unknown status code>"},
      {"one result", {.body = results({ok_execute})}, "Expected exactly 2 pipeline results, received 1"},
      {"none", {.body = results({})}, "Expected exactly 2 pipeline results, received 0"},
      {"three", {.body = results({ok_execute, ok_close, ok_close})}, "Expected exactly 2 pipeline results, received 3"},
      {"both errors", {.body = results({error_a, error_b})}, "Code: SQLITE_ERROR, Message: no such table: x"},
      {"close fails", {.body = results({ok_execute, error_b})}, "Code: STREAM_CLOSED, Message: closed"},
      {"sequence answer", {.body = results({ok_close, ok_close})},
       "Expected an execute response, received a close response"},
      {"not json", {.body = "<html>"}, "HTTP: kind=decode, cause=expected value at line 1 column 1"},
      {"no results", {.body = "{}"}, "HTTP: kind=decode, cause=missing field `results` at line 1 column 2"},
      {"ok without response", {.body = results({R"j({"type":"ok"})j", ok_close})},
       "HTTP: kind=decode, cause=missing field `response`"},
      {"other tag", {.body = results({R"j({"type":"fine"})j", ok_close})},
       "HTTP: kind=decode, cause=unknown variant `fine`, expected `ok` or `error`"},
  };
  for (const auto& c : cases) {
    // Each case gets its own server with a single reply, so no case can consume another's.
    ScriptedHttpServer server({c.reply});
    auto client = turso_remote_client(server.base(), "tok");
    ASSERT_TRUE(client);
    auto out = run_task(turso_remote_query(*client, "SELECT 1"));
    const std::string got = out ? "ok" : out.error().message();
    EXPECT_EQ(got.substr(0, c.outcome.size()), c.outcome) << c.name;
  }
}

// Looks at what the server received, not at what the client returned: method, path, headers and
// exact body of a query and of a transaction.
TEST(TursoExchange, RequestOnTheWire) {
  // Replies are listed in the order of the calls below: the execute answer for the query, then the
  // sequence answer for the transaction.
  ScriptedHttpServer server({{.body = R"j({"results":[)j" + ok_execute + "," + ok_close + "]}"},
                             {.body = R"j({"results":[{"type":"ok","response":{"type":"sequence"}},)j" + ok_close + "]}"}});
  // The base path ends in a slash to show that it is not doubled in the target. The token is
  // empty, which the client accepts.
  auto client = turso_remote_client(server.base() + "/db/", "");
  ASSERT_TRUE(client);
  ASSERT_TRUE(run_task(turso_remote_query(*client, "SELECT 1")));
  ASSERT_TRUE(run_task(turso_remote_transaction(*client, {"INSERT INTO t VALUES (1)", "DELETE FROM t;"})));
  auto seen = server.requests();
  // Stops the test when a request is missing, since seen is indexed below.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/db/v2/pipeline");
  EXPECT_EQ(seen[0].body, execute_pipeline_body("SELECT 1"));
  EXPECT_TRUE(seen[0].has_header("Authorization"));
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer ");  // the empty token still sends the scheme
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("User-Agent"), "Velmorine");
  // One request carries the whole transaction; the first statement gains its semicolon and the
  // second keeps its own.
  EXPECT_EQ(seen[1].body, sequence_pipeline_body("BEGIN;\nINSERT INTO t VALUES (1);\nDELETE FROM t;\nCOMMIT;"));

  // Building the client succeeds because it does not look at the characters of the token. The line
  // break is caught when the Authorization header is checked, just before sending.
  auto bad = turso_remote_client(server.base(), "a\nInjected: 1");
  ASSERT_TRUE(bad);
  auto refused = run_task(turso_remote_query(*bad, "SELECT 1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().rfind("HTTP: kind=builder", 0), 0u) << refused.error().message();
  EXPECT_EQ(server.requests().size(), 2u);  // nothing sent
}

// A token over plain http only to this machine.
TEST(TursoRemoteClient, TokenOverPlainHttpOnlyToLoopback) {
  struct Case { const char* url; const char* token; bool accepted; };
  const Case cases[] = {
      {"http://db.example.com", "tok", false}, {"http://db.example.com", "", true},
      {"http://127.0.0.1:8080", "tok", true},   {"http://localhost:8080", "tok", true},
      {"http://[::1]:8080", "tok", true},       {"libsql://db.example.com", "tok", true},
  };
  // Only builds the clients; no request is made, so none of these hosts has to exist.
  for (const auto& c : cases) {
    auto client = turso_remote_client(c.url, c.token);
    EXPECT_EQ(static_cast<bool>(client), c.accepted) << c.url;
    if (!client) {
      // The advice in the text tells this refusal from another failure, such as a URL that does
      // not parse.
      EXPECT_NE(client.error().message().find("use https"), std::string::npos) << client.error().message();
    }
  }
}

}  // namespace
}  // namespace velmorine::engines::turso
