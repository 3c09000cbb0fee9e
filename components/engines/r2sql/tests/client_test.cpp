// The R2 SQL client against a scripted API: the request, the rows by the
// schema, the "bytes" columns, the texts of its failures.
#include <engines/r2sql/client.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmorine::engines::r2sql {
namespace {

using test_support::run_task;
using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;

// The variable is set before the client is built and overwrites the value of an earlier test,
// since each scripted server has its own address. The failure branch aborts because gtest's fatal
// assertions work only in functions that return void.
R2SqlClient client_on(const ScriptedHttpServer& server, std::string bucket = "b") {
  ::setenv("VELMORINE_R2_SQL_API_ORIGIN", server.base().c_str(), 1);
  auto c = r2sql_client_new("acc", std::move(bucket), "tok");
  if (!c) std::abort();
  return std::move(*c);
}

// Schema and rows are spliced in as raw JSON, so both must already be valid arrays.
std::string reply_with(std::string schema, std::string rows) {
  return R"j({"success":true,"result":{"schema":)j" + schema + R"j(,"rows":)j" + rows + "}}";
}

// Nothing is escaped: field("id", "int64") gives
// {"name":"id","descriptor":{"type":{"name":"int64"}}}, and a quote in either argument would break
// the reply.
std::string field(std::string name, std::string type) {
  return R"j({"name":")j" + name + R"j(","descriptor":{"type":{"name":")j" + type + R"j("}}})j";
}

TEST(R2Requests, TheQueryMember) {
  ScriptedHttpServer server({{.body = reply_with("[]", "[]")}});
  ASSERT_TRUE(run_task(r2sql_query(client_on(server, "my bucket/x"), "SHOW NAMESPACES;")));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The slash has to become %2F; left as it is, it would split the bucket name into two path
  // segments.
  EXPECT_EQ(seen[0].target, "/api/v1/accounts/acc/r2-sql/query/my%20bucket%2Fx");
  EXPECT_EQ(seen[0].body, R"j({"query":"SHOW NAMESPACES;"})j");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  // URL parsing takes a ".." segment as a step up the path, so such a name could not reach its own
  // endpoint. Comparing rfind(text, 0) with 0 checks the beginning of the message and leaves its
  // ending open.
  EXPECT_EQ(r2sql_client_new("acc", "..", "t").error().message().rfind("URL error: the bucket name may not be '..'", 0), 0u);
}

TEST(R2Replies, CellsBySchema) {
  const std::string schema = "[" + field("id", "int64") + "," + field("raw", "bytes") + "," + field("raw2", "BYTES") +
                             "," + field("doc", "struct") + "]";
  // Members stand in another order than the schema, and "more" is absent from it, so the cells
  // must be found by name and extras dropped. The second id is 2^64 - 1, too large for a signed
  // 64-bit integer.
  ScriptedHttpServer server({{.body = reply_with(schema, R"j([
      {"doc":{"b":1,"a":[true]},"raw2":"AAE=","raw":"AAE=","id":7,"more":0},
      {"id":18446744073709551615,"raw":"AAE","raw2":null,"doc":1e2},
      {"id":-7,"raw":"-_8=","raw2":"x","doc":"s"},
      {"id":1.0,"raw":null,"raw2":"","doc":null}])j")}});
  auto out = run_task(r2sql_query(client_on(server), "SELECT *"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"id", "int64"}, {"raw", "bytes"}, {"raw2", "BYTES"}, {"doc", "struct"}}));
  using cell::CellValue;
  // "AAE=" becomes the bytes 0 and 1 only under the type spelled "bytes"; under "BYTES" it stays
  // text. Unpadded "AAE" and "-_8=" with the URL alphabet stay text too, without failing the row.
  // 1e2 and 1.0 are doubles although their values are whole, and a nested document becomes
  // indented text with sorted keys.
  EXPECT_EQ(out->rows, (cell::Rows{
                           {CellValue(std::int64_t{7}), CellValue(cell::Bytes{0, 1}), CellValue("AAE="),
                            CellValue("{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}")},
                           {CellValue(std::uint64_t{18446744073709551615u}), CellValue("AAE"), CellValue(), CellValue(100.0)},
                           {CellValue(std::int64_t{-7}), CellValue("-_8="), CellValue("x"), CellValue("s")},
                           {CellValue(1.0), CellValue(), CellValue(""), CellValue()},
                       }));
  EXPECT_FALSE(out->rows_affected);
}

TEST(R2Replies, ErrorTexts) {
  struct Case {
    std::string name;
    ScriptedReply reply;
    std::string outcome;
  };
  // A success is written as "ok", the column count and the row count, so one string can hold
  // either outcome. Names match by case, so "Id" does not find "id". A column named twice in the
  // schema fails on its second use, although the row has the member. Error bodies that do not fit
  // the expected form, such as the code 1.5, are shown raw after the status.
  const Case cases[] = {
      {"empty rows", {.body = reply_with("[" + field("a", "x") + "]", "[]")}, "ok 1 0"},
      {"empty schema", {.body = reply_with("[]", "[{},{},{\"a\":1}]")}, "ok 0 3"},
      {"missing", {.body = reply_with("[" + field("Id", "x") + "]", R"j([{"id":1}])j")}, "Missing column: Id"},
      {"twice", {.body = reply_with("[" + field("a", "x") + "," + field("a", "x") + "]", R"j([{"a":1}])j")},
       "Missing column: a"},
      {"204", {.status = 204}, "HTTP: kind=decode"},
      {"null result", {.body = R"j({"result":null})j"}, "HTTP: kind=decode"},
      {"400 no errors", {.status = 400, .body = R"j({"errors":[]})j"}, "400 Bad Request:\n"},
      {"400 two errors", {.status = 400, .body = R"j({"errors":[{"code":-1,"message":"a"},{"code":2,"message":"b"}]})j"},
       "400 Bad Request:\nCode: -1, Message: `a`\nCode: 2, Message: `b`\n"},
      {"500 text", {.status = 500, .body = "oops"}, "500 Internal Server Error: oops"},
      {"fractional code", {.status = 400, .body = R"j({"errors":[{"code":1.5,"message":"a"}]})j"},
       R"j(400 Bad Request: {"errors":[{"code":1.5,"message":"a"}]})j"},
  };
  // A fresh server for each case, because each is scripted with a single reply.
  for (const auto& c : cases) {
    ScriptedHttpServer server({c.reply});
    auto out = run_task(r2sql_query(client_on(server), "SELECT a"));
    const std::string got =
        out ? "ok " + std::to_string(out->columns.size()) + " " + std::to_string(out->rows.size()) : out.error().message();
    // For the two decode cases only the beginning is compared, as the decoder's own detail follows
    // it; the other cases must match in full.
    EXPECT_EQ(c.name == "204" || c.name == "null result" ? got.substr(0, c.outcome.size()) : got, c.outcome) << c.name;
  }
}

}  // namespace
}  // namespace velmorine::engines::r2sql
