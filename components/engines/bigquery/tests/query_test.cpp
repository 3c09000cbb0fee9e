// Statements and the dataset listing against the stand-in of the REST
// interface: the request body byte for byte, result paging, a job that
// outlives its wait, the row bound, unknown column types, and the listing.
#include "support/fake_google.hpp"

#include <engines/bigquery/query.hpp>
#include <runtime/ascii_case.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::bigquery {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::run_task;

// Points both the key file's token endpoint and the API base at one scripted server, so a single
// script answers token and API requests in the order they arrive. The tests therefore put the
// token reply first and find their statements from index 1 on. A fatal gtest assertion needs a
// function returning void, so a client that can't be built aborts the run instead.
BigQueryClient client_for(const ScriptedHttpServer& server, std::optional<std::string> dataset) {
  auto c = run_task(new_bigquery_client(testing::service_account_key(server.base()), std::string("proj"), std::move(dataset),
                                   server.base()));
  if (!c) std::abort();
  return std::move(*c);
}

ScriptedReply json_reply(std::string body) { return {.headers = {{"Content-Type", "application/json"}}, .body = std::move(body)}; }

// Bare JSON members without the outer braces, so each test can join them with its own fields. The
// job id and the location come back in the URLs expected of paging, polling and cancelling.
const std::string job = R"("kind":"bigquery#queryResponse","jobReference":{"projectId":"proj","jobId":"job_1","location":"EU"})";
// The second field leaves out "mode", which the client has to accept, and its type is one the
// client has no cell type for, so its values stay text.
const std::string schema = R"("schema":{"fields":[{"name":"n","type":"INT64","mode":"NULLABLE"},{"name":"g","type":"GEOGRAPHY"}]})";

TEST(BigQueryQuery, RequestBodyByteForByte) {
  ScriptedHttpServer server({testing::token_reply(), json_reply("{" + job + R"(,"jobComplete":true})"),
                             json_reply("{" + job + R"(,"jobComplete":true})")});
  auto with = client_for(server, "sales");
  ASSERT_TRUE(run_task(bigquery_query("SELECT 1;", with)));
  // The copy keeps the access token already obtained: the two statements below make three requests
  // in all, one for the token and two POSTs.
  BigQueryClient without = with;
  // Puts a pointer to an empty optional in place of the copy's own, not a null pointer. The client
  // named with keeps its dataset, since only the copy's pointer changes.
  without.dataset = std::make_shared<const std::optional<std::string>>();
  auto ddl = run_task(bigquery_query("CREATE TABLE t (a INT64)", without));
  ASSERT_TRUE(ddl);
  // A finished job with no schema, rows or affected count gives an empty output whose
  // rows_affected is unset, which is different from 0.
  EXPECT_TRUE(ddl->columns.empty() && ddl->rows.empty() && !ddl->rows_affected);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].target, "/bigquery/v2/projects/proj/queries");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
  // Comparing the whole text also pins the member order and the fields sent as explicit null, []
  // or "", so adding or moving a request field must change this string.
  EXPECT_EQ(seen[1].body,
            R"({"kind":"","query":"SELECT 1;","maxResults":null,"defaultDataset":{"datasetId":"sales","projectId":"proj"},)"
            R"("timeoutMs":30000,"dryRun":null,"useQueryCache":null,"useLegacySql":false,"parameterMode":null,)"
            R"("queryParameters":[],"location":"","formatOptions":null,"connectionProperties":[],"labels":null,)"
            R"("maximumBytesBilled":null,"requestId":null,"createSession":null})");
  // Without a dataset the member is still sent, as null, rather than left out.
  EXPECT_NE(seen[2].body.find(R"("defaultDataset":null,)"), std::string::npos);
}

TEST(BigQueryQuery, ALargeResultIsPagedToTheEnd) {
  // Each page names the next through "pageToken" (p2, then p3), and the third has none, which ends
  // the loop. The first page uses the raw-string delimiter j because its cell text contains a
  // closing parenthesis followed by a quote, which would end a plain raw string early.
  ScriptedHttpServer server({
      testing::token_reply(),
      json_reply("{" + job + "," + schema + R"(,"jobComplete":true,"totalRows":"3","pageToken":"p2",)"
                 R"j("rows":[{"f":[{"v":"1"},{"v":"POINT(1 2)"}]}]})j"),
      json_reply("{" + job + "," + schema + R"(,"jobComplete":true,"pageToken":"p3","rows":[{"f":[{"v":"2"},{"v":null}]}]})"),
      json_reply("{" + job + "," + schema + R"(,"jobComplete":true,"rows":[{"f":[{"v":"3"},{"v":null}]}]})"),
  });
  auto out = run_task(bigquery_query("SELECT n, g FROM t", client_for(server, std::nullopt)));
  ASSERT_TRUE(out) << out.error().message();
  // Column types are reported in lower case: INT64 in the schema becomes int64.
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"n", "int64"}, {"g", "geography"}}));
  ASSERT_EQ(out->rows.size(), 3u);
  EXPECT_EQ(out->rows[0][1], cell::CellValue("POINT(1 2)"));
  // The service sends integers as JSON texts, so "3" in the last page has to arrive as the number
  // 3; the GEOGRAPHY cell above keeps its text.
  EXPECT_EQ(out->rows[2][0], cell::CellValue(std::int64_t{3}));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[2].method, "GET");
  // Later pages are GETs on the job named by the first reply's jobReference, with its location,
  // not a second POST that would run the statement again.
  EXPECT_EQ(seen[2].target, "/bigquery/v2/projects/proj/queries/job_1?location=EU&pageToken=p2&timeoutMs=30000");
  EXPECT_EQ(seen[3].target, "/bigquery/v2/projects/proj/queries/job_1?location=EU&pageToken=p3&timeoutMs=30000");
}

TEST(BigQueryQuery, AJobStillRunningIsWaitedForThenCancelledAtItsBound) {
  // The script covers two statements. The first takes the unfinished reply and the finished one
  // after it; the second takes the next unfinished reply and the answer to its cancel request.
  ScriptedHttpServer server({
      testing::token_reply(),
      json_reply("{" + job + R"(,"jobComplete":false})"),
      json_reply("{" + job + R"(,"jobComplete":true,"numDmlAffectedRows":"3"})"),
      json_reply("{" + job + R"(,"jobComplete":false})"),
      json_reply(R"({"kind":"bigquery#jobCancelResponse","job":{}})"),
  });
  auto client = client_for(server, std::nullopt);
  auto dml = run_task(bigquery_query("UPDATE t SET a = 1 WHERE true", client));
  ASSERT_TRUE(dml) << dml.error().message();
  // The count comes from the polled reply, as the first one had none, and its text "3" becomes a
  // number.
  EXPECT_EQ(dml->rows_affected, 3u);

  // With a wait of zero the bound is already spent when the first reply says the job is
  // unfinished, so the client goes straight to the cancel request without polling. That is why
  // five requests are recorded and not six.
  auto late = run_task(bigquery_query("SELECT slow()", client, QueryLimits{.job_wait = std::chrono::milliseconds(0)}));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "Query job not completed or timeout: job job_1 was cancelled");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[2].target, "/bigquery/v2/projects/proj/queries/job_1?location=EU&timeoutMs=30000");
  EXPECT_EQ(seen[4].method, "POST");
  // The cancel request carries the job's location too, as the polling request does.
  EXPECT_EQ(seen[4].target, "/bigquery/v2/projects/proj/jobs/job_1/cancel?location=EU");
}

TEST(BigQueryQuery, RepliesAndRefusals) {
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string error;  // empty: success
  };
  // The replies cover four outcomes: a count of -2 is accepted, a reply lacking "kind" or holding
  // a JSON number in "v" fails to decode, an error status shows the service's message or, with no
  // body, the status line, and three rows break the bound of two.
  const std::vector<Case> cases = {
      {"negative count", json_reply("{" + job + R"(,"jobComplete":true,"numDmlAffectedRows":"-2"})"), ""},
      {"no kind", json_reply(R"({"jobReference":{"jobId":"j"},"jobComplete":true})"), "error decoding response body"},
      {"number in v", json_reply("{" + job + "," + schema + R"(,"jobComplete":true,"rows":[{"f":[{"v":1}]}]})"),
       "error decoding response body"},
      {"service error", {.status = 400, .body = R"({"error":{"code":400,"message":"Syntax error: Unexpected end","status":"INVALID_ARGUMENT"}})"},
       "Syntax error: Unexpected end"},
      {"plain failure", {.status = 503}, "HTTP Status: 503 Service Unavailable"},
      {"too many rows",
       json_reply("{" + job + "," + schema + R"(,"jobComplete":true,"rows":[{"f":[{"v":"1"}]},{"f":[{"v":"2"}]},{"f":[{"v":"3"}]}]})"),
       "Result too large: more than 2 rows; narrow the query or add a LIMIT"},
  };
  // Each case gets its own server and client, so its reply always follows a new token request and
  // no state carries over from the case before.
  for (const auto& c : cases) {
    ScriptedHttpServer server({testing::token_reply(), c.reply});
    auto out = run_task(bigquery_query("SELECT 1", client_for(server, std::nullopt), QueryLimits{.max_rows = 2}));
    if (c.error.empty()) {
      ASSERT_TRUE(out) << c.name << ": " << out.error().message();
      // The negative count is raised to 0 and still set, unlike the unset value of a reply without
      // a count.
      EXPECT_EQ(out->rows_affected, 0u) << c.name;
    } else {
      ASSERT_FALSE(out) << c.name;
      EXPECT_EQ(out.error().message(), c.error) << c.name;
    }
  }
}

TEST(BigQueryQuery, DatasetListingOfThreePages) {
  // Builds one listing page with a dataset for each character of ids, so "ab" lists a and b. An
  // empty next leaves out "nextPageToken", which marks the last page.
  auto page = [](std::string ids, std::string next) {
    std::string body = R"({"kind":"bigquery#datasetList","etag":"e","datasets":[)";
    bool first = true;
    for (char id : ids) {
      if (!first) body += ",";
      first = false;
      body += R"({"kind":"bigquery#dataset","id":"proj:)" + std::string(1, id) +
              R"(","datasetReference":{"datasetId":")" + std::string(1, id) + R"(","projectId":"proj"},"location":"US"})";
    }
    body += "]";
    if (!next.empty()) body += R"(,"nextPageToken":")" + next + "\"";
    return json_reply(body + "}");
  };
  ScriptedHttpServer server({testing::token_reply(), page("ab", "t/2"), page("c", "t3"), page("d", ""),
                             json_reply(R"({"kind":"bigquery#datasetList","etag":"e"})")});
  auto client = client_for(server, "sales");
  // Text after the marker doesn't stop it from being recognised, and no query request is sent for
  // it.
  auto out = run_task(bigquery_query(std::string(dataset_list_marker) + "; ignored", client));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"current_dataset", "String"}, {"dataset", "String"}}));
  cell::Rows want;
  // Each row pairs the client's own dataset with one listed dataset, in page order. The first
  // column is "sales" throughout, although the listing doesn't contain it.
  for (const char* id : {"a", "b", "c", "d"}) want.push_back({cell::CellValue("sales"), cell::CellValue(id)});
  EXPECT_EQ(out->rows, want);
  EXPECT_EQ(out->duration, 0u);
  EXPECT_FALSE(out->rows_affected);
  auto seen = server.requests();
  // One token request and three pages; the script's fifth reply is left for the second listing
  // below.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].target, "/bigquery/v2/projects/proj/datasets");
  // The page token is percent-encoded as a query value, so the slash in t/2 becomes %2F.
  EXPECT_EQ(seen[2].target, "/bigquery/v2/projects/proj/datasets?pageToken=t%2F2");
  EXPECT_EQ(seen[3].target, "/bigquery/v2/projects/proj/datasets?pageToken=t3");

  // A project without datasets.
  auto none = run_task(bigquery_query(std::string(dataset_list_marker), client));
  // This reply has no "datasets" member at all, and that counts as an empty list, not as a
  // decoding error.
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->rows.empty());
}

// A project id is one path segment, whatever it holds: it never moves the
// request to another resource.
TEST(BigQueryQuery, TheProjectIdStaysOneSegment) {
  // A segment that is just ".." would mean the parent path, so its dots are escaped. In a/../b
  // escaping the slashes is enough, as the dots are then ordinary characters inside one segment. A
  // bare ? or # would end the path, so they become %3F and %23.
  const std::pair<std::string, std::string> cases[] = {
      {"..", "/bigquery/v2/projects/%2E%2E/datasets"},
      {"a/../b", "/bigquery/v2/projects/a%2F..%2Fb/datasets"},
      {"p?q#r", "/bigquery/v2/projects/p%3Fq%23r/datasets"},
  };
  for (const auto& [project, target] : cases) {
    ScriptedHttpServer server({testing::token_reply(), json_reply(R"({"kind":"bigquery#datasetList","etag":"e"})")});
    auto client = run_task(new_bigquery_client(testing::service_account_key(server.base()), project, std::nullopt, server.base()));
    ASSERT_TRUE(client) << project;
    ASSERT_TRUE(run_task(bigquery_query(std::string(dataset_list_marker), *client))) << project;
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u) << project;
    EXPECT_EQ(seen[1].target, target) << project;
  }
}

TEST(BigQueryQuery, TheMarkerOnlyAtTheStartInItsOwnCase) {
  ScriptedHttpServer server({testing::token_reply(), json_reply("{" + job + R"(,"jobComplete":true})"),
                             json_reply("{" + job + R"(,"jobComplete":true})")});
  auto client = client_for(server, std::nullopt);
  const std::string lower = runtime::ascii_lowercase(dataset_list_marker);
  // Both the lower-cased marker and the one after a space are sent to the server as ordinary SQL,
  // which the two /queries targets below show.
  ASSERT_TRUE(run_task(bigquery_query(lower, client)));
  ASSERT_TRUE(run_task(bigquery_query(" " + std::string(dataset_list_marker), client)));
  auto seen = server.requests();
  EXPECT_EQ(seen[1].target, "/bigquery/v2/projects/proj/queries");
  EXPECT_EQ(seen[2].target, "/bigquery/v2/projects/proj/queries");
}

}  // namespace
}  // namespace velmorine::engines::bigquery
