// One statement against the scripted server: the request, every reply form
// and the session's database rule.
#include "support/run.hpp"

#include <engines/clickhouse/query.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::clickhouse {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::local_client;
using testing::run_task;

const std::pair<std::string, std::string> json_utf8_type{"Content-Type", "application/json; charset=UTF-8"};
// Asked for with every statement, so that inf and nan never arrive as null.
const std::string quote_denormals = "&output_format_json_quote_denormals=1";
// The duration is taken from this header: 7,000,000 ns is reported as 7 ms.
const std::pair<std::string, std::string> summary{"X-ClickHouse-Summary", R"({"elapsed_ns":"7000000"})"};

// Mixes the forms a cell may take: the quoted "1" and the bare 2 and 3 all become UInt64 values,
// and a JSON null becomes the empty cell. The request is then compared in full.
TEST(ClickHouseQuery, RowsTypedByTheirColumns) {
  ScriptedHttpServer server({{.headers = {json_utf8_type, summary},
                              .body = R"j({"meta":[{"name":"n","type":"UInt64"},{"name":"s","type":"Nullable(String)"}],)j"
                                      R"("data":[["1","a"],[2,null],[3,"\u1D3A\u1D41\u1D38\u1D38"]],"rows":3,"statistics":{}})"}});
  auto client = local_client(server.port());
  auto out = run_task(clickhouse_query(client, "SELECT n, s FROM t\n"));
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->columns.size(), 2u);
  EXPECT_EQ(out->columns[1].datatype, "Nullable(String)");
  ASSERT_EQ(out->rows.size(), 3u);
  EXPECT_EQ(out->rows[0][0], cell::CellValue(std::uint64_t{1}));
  EXPECT_EQ(out->rows[1][0], cell::CellValue(std::uint64_t{2}));
  EXPECT_EQ(out->rows[1][1], cell::CellValue());
  // A real text that reads like ClickHouse's NULL sign stays that text.
  EXPECT_EQ(out->rows[2][1], cell::CellValue("\u1D3A\u1D41\u1D38\u1D38"));
  EXPECT_EQ(out->duration, 7u);
  EXPECT_FALSE(out->rows_affected);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  // The statement is the body exactly as given, trailing newline included.
  EXPECT_EQ(seen[0].body, "SELECT n, s FROM t\n");
  // The whole target is compared, so the order of the parameters counts: session, timeout,
  // database, then the quoting setting.
  EXPECT_EQ(seen[0].target, "/?session_id=" + client.session_id + "&session_timeout=600&database=sales" + quote_denormals);
  EXPECT_EQ(seen[0].header("X-ClickHouse-User"), "alice");
  EXPECT_EQ(seen[0].header("X-ClickHouse-Key"), "pw");
  EXPECT_EQ(seen[0].header("X-ClickHouse-Format"), "JSONCompact");
  EXPECT_EQ(seen[0].header("User-Agent"), "Velmorine");
}

// One scripted reply and the beginning of the error it must produce.
struct ReplyCase {
  std::string name;
  ScriptedReply reply;
  std::string error;  // empty: success with no columns and no rows
};

TEST(ClickHouseQuery, ReplyForms) {
  // On success the Content-Type decides: plain text means no rows, JSON is decoded, and an
  // exception inside it still fails the statement. The type is matched case-sensitively. On a
  // failing status a JSON exception gives the text; otherwise the status line does, followed by
  // the body when there is one.
  const std::vector<ReplyCase> cases = {
      {"plain text", {.headers = {{"Content-Type", "text/plain; charset=UTF-8"}, summary}, .body = "Ok."}, ""},
      {"empty data", {.headers = {json_utf8_type}, .body = R"({"meta":[],"data":[]})"}, ""},
      {"exception in 2xx",
       {.headers = {json_utf8_type}, .body = R"({"meta":[],"data":[],"exception":"Code: 1. boom"})"},
       "Error: Code: 1. boom"},
      {"cell neither JSON text nor value", {.headers = {json_utf8_type}, .body = R"({"meta":[{"name":"a","type":"Int8"}],"data":[[nul]]})"}, "HTTP: kind=decode"},
      {"failure with exception", {.status = 500, .body = R"({"exception": "x"})"}, "Error: x"},
      {"failure, empty body", {.status = 404}, "Error: HTTP Status: 404 Not Found"},
      {"failure, text body", {.status = 500, .body = "Code: 62. Syntax error"},
       "Error: HTTP Status: 500 Internal Server Error, Message: Code: 62. Syntax error"},
      {"wrong case", {.headers = {{"Content-Type", "Application/JSON"}}, .body = "{}"},
       "Invalid 'Content-Type' header: Application/JSON"},
  };
  for (const auto& c : cases) {
    ScriptedHttpServer server({c.reply});
    auto client = local_client(server.port());
    auto out = run_task(clickhouse_query(client, "SELECT 1"));
    if (c.error.empty()) {
      ASSERT_TRUE(out) << c.name << ": " << out.error().message();
      EXPECT_TRUE(out->rows.empty()) << c.name;
    } else {
      ASSERT_FALSE(out) << c.name;
      // Compared by its beginning, so that the decode case need not spell out the details that
      // follow "HTTP: kind=decode".
      EXPECT_TRUE(out.error().message().starts_with(c.error)) << c.name << ": " << out.error().message();
    }
  }
}

// A failed statement does not count as having opened the session, so the second request names the
// database again. Only after the second succeeds does the third send session_check=1, with which
// ClickHouse refuses an unknown session instead of opening a new one.
TEST(ClickHouseQuery, DatabaseUntilTheFirstSuccessThenSessionCheck) {
  ScriptedHttpServer server({{.status = 500, .body = "no"},
                             {.headers = {json_utf8_type}, .body = R"({"meta":[],"data":[]})"},
                             {.headers = {json_utf8_type}, .body = R"({"meta":[],"data":[]})"}});
  // All three calls must use this one client, because the change from the first form to the second
  // is remembered between them.
  auto client = local_client(server.port());
  const std::string session = "/?session_id=" + client.session_id + "&session_timeout=600";
  EXPECT_FALSE(run_task(clickhouse_query(client, "a")));
  EXPECT_TRUE(run_task(clickhouse_query(client, "b")));
  EXPECT_TRUE(run_task(clickhouse_query(client, "c")));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, session + "&database=sales" + quote_denormals);
  EXPECT_EQ(seen[1].target, session + "&database=sales" + quote_denormals);
  EXPECT_EQ(seen[2].target, session + "&session_check=1" + quote_denormals);
}

// Two calls, three requests: the second statement is told that its session is gone, and the client
// sends it once more by itself. The caller sees only the final success.
TEST(ClickHouseQuery, AGoneSessionStartsAgainInItsDatabase) {
  ScriptedHttpServer server(
      {{.headers = {json_utf8_type}, .body = R"({"meta":[],"data":[]})"},
       {.status = 404, .body = "Code: 372. DB::Exception: Session not found. (SESSION_NOT_FOUND) (version 24.3.1.1)"},
       {.headers = {json_utf8_type}, .body = R"({"meta":[{"name":"d","type":"String"}],"data":[["sales"]]})"}});
  auto client = local_client(server.port());
  const std::string session = "/?session_id=" + client.session_id + "&session_timeout=600";
  ASSERT_TRUE(run_task(clickhouse_query(client, "SELECT 1")));
  auto out = run_task(clickhouse_query(client, "SELECT currentDatabase()"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->rows[0][0], cell::CellValue("sales"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].target, session + "&session_check=1" + quote_denormals);
  // The repeat names the database in place of session_check=1. With the check it would be refused
  // again, and without the database the new session would not start in "sales".
  EXPECT_EQ(seen[2].target, session + "&database=sales" + quote_denormals);
  EXPECT_EQ(seen[2].body, "SELECT currentDatabase()");
}

// Three calls, four requests. The first statement is refused because of the quoting setting and is
// repeated without it; the client then leaves the setting out for good, so the second call needs a
// single request.
TEST(ClickHouseQuery, AReadOnlyProfileRefusingTheSettingRunsWithoutIt) {
  ScriptedHttpServer server(
      {{.status = 403,
        .body = "Code: 164. DB::Exception: Cannot modify 'output_format_json_quote_denormals' setting in readonly mode. "
                "(READONLY) (version 24.3.1.1)"},
       {.headers = {json_utf8_type}, .body = R"({"meta":[{"name":"v","type":"UInt8"}],"data":[[1]]})"},
       {.headers = {json_utf8_type}, .body = R"({"meta":[],"data":[]})"},
       {.status = 403, .body = "Code: 164. DB::Exception: Cannot execute query in readonly mode. (READONLY)"}});
  auto client = local_client(server.port());
  const std::string session = "/?session_id=" + client.session_id + "&session_timeout=600";
  auto out = run_task(clickhouse_query(client, "SELECT 1"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->rows[0][0], cell::CellValue(std::uint8_t{1}));
  ASSERT_TRUE(run_task(clickhouse_query(client, "SELECT 2")));
  // This refusal has the same status and the same code 164 but does not name the setting, so it is
  // the statement's own failure: it is passed on and not sent again.
  auto refused = run_task(clickhouse_query(client, "INSERT INTO t VALUES (1)"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Error: HTTP Status: 403 Forbidden, Message: Code: 164. DB::Exception: Cannot execute query in readonly mode. (READONLY)");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, session + "&database=sales" + quote_denormals);
  // Only the setting is dropped. The database stays, since no statement has succeeded in this
  // session yet.
  EXPECT_EQ(seen[1].target, session + "&database=sales");
  EXPECT_EQ(seen[1].body, "SELECT 1");
  // The repeat counted as the first success, so from here on the session is checked, still without
  // the setting.
  EXPECT_EQ(seen[2].target, session + "&session_check=1");
  EXPECT_EQ(seen[3].target, session + "&session_check=1");
}

// A database name of blanks alone counts as none: the target goes straight from the session
// timeout to the quoting setting, where other first requests carry database=sales.
TEST(ClickHouseQuery, NoDatabaseNeverNamesOne) {
  ScriptedHttpServer server({{.headers = {json_utf8_type}, .body = R"({"meta":[],"data":[]})"}});
  auto client = local_client(server.port(), "  ");
  ASSERT_TRUE(run_task(clickhouse_query(client, "SELECT 1")));
  EXPECT_EQ(server.requests()[0].target, "/?session_id=" + client.session_id + "&session_timeout=600" + quote_denormals);
}

}  // namespace
}  // namespace velmorine::engines::clickhouse
