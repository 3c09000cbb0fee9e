// Warehouses that answer too much: a statement ends with a clear error at its
// bound, where the replies and the rows converted from them count together
// (the rows of earlier pages with the reply being read). An ExecuteStatement
// reply refused after it named its operation (too large, or broken) still has
// that operation cancelled, unless the server said it closed it.
#include "support/run.hpp"
#include "support/scripted_session.hpp"
#include "support/thrift_replies.hpp"

#include <engines/databricks/databricks.hpp>
#include <http/held_rows.hpp>
#include <test_support/scripted_http.hpp>
#include <thrift/reader.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace velmorine::engines::databricks {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedReply;
using testing::Call;
using testing::Layout;
using testing::run;
using Strings = std::vector<std::string>;

const std::string text(100, 't');
const std::size_t row_held = http::held_bytes(cell::Row{cell::CellValue(text)});

// A page of `count` rows of `text`.
std::string page(Call call, Layout layout, int count, bool has_more) {
  auto reply = testing::text_page_reply(call, layout, count, has_more);
  std::string values;
  for (int i = 0; i < count; ++i) values += testing::text_value(layout, text);
  return reply.head + values + reply.tail;
}

std::string too_large(std::size_t bound) { return "Result too large: more than " + std::to_string(bound) + " bytes of replies"; }

TEST(DatabricksHostileServer, RepliesAndTheirRowsPastTheBound) {
  const std::string columns = page(Call::Execute, Layout::Columns, 1, false);
  const std::string rows = page(Call::Execute, Layout::Rows, 1, false);
  // One row, then twenty on the next page: the first row is still held while
  // the next reply and its rows are read, and the three meet the bound.
  const std::string first = page(Call::Execute, Layout::Columns, 1, true);
  const std::string next = page(Call::Fetch, Layout::Columns, 20, false);
  const std::size_t both_pages = row_held + next.size() + 20 * row_held;
  ASSERT_GT(both_pages, first.size() + row_held);
  ASSERT_GT(both_pages, first.size() + next.size());
  struct Case {
    std::string name;
    std::vector<std::string> replies;
    std::size_t bound;
    std::string error;  // empty: the statement succeeds
  };
  const std::vector<Case> cases = {
      {"a reply and its row of exactly the bound", {columns}, columns.size() + row_held, ""},
      {"a reply within the bound whose row passes it", {columns}, columns.size() + row_held - 1,
       too_large(columns.size() + row_held - 1)},
      {"a row-based reply and its row of exactly the bound", {rows}, rows.size() + row_held, ""},
      {"a row-based reply within the bound whose row passes it", {rows}, rows.size() + row_held - 1,
       too_large(rows.size() + row_held - 1)},
      {"one byte past the bound", {columns}, columns.size() - 1, too_large(columns.size() - 1)},
      {"two pages whose rows and the second reply are exactly the bound", {first, next}, both_pages, ""},
      {"two pages whose rows and the second reply pass the bound", {first, next}, both_pages - 1,
       too_large(both_pages - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptedReply> script;
    for (const auto& body : c.replies) script.push_back({.body = body});
    ScriptedHttpServer server(std::move(script));
    auto session = testing::scripted_session(server.port());
    session->session.limits.max_bytes = c.bound;
    auto out = run(databricks_query(session, "SELECT s FROM t"));
    EXPECT_EQ(out ? "" : out.error().message(), c.error);
    if (out && c.error.empty()) {
      EXPECT_EQ(out->rows.size(), c.replies.size() == 1 ? 1u : 21u);
      EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(text)});
    }
  }
}

// The methods of the calls the server received, in order.
Strings methods_of(const std::vector<test_support::SeenRequest>& requests) {
  Strings out;
  for (const auto& request : requests) {
    thrift::Reader in(request.body);
    auto header = in.read_message_begin();
    out.push_back(header ? header->name : "");
  }
  return out;
}

bool names_the_operation(const test_support::SeenRequest& request) {
  return request.body.find(testing::operation_guid) != std::string::npos;
}

TEST(DatabricksHostileServer, AnExecuteReplyRefusedAfterItsHandleCancelsTheOperation) {
  const auto reply = testing::text_page_reply(Call::Execute, Layout::Columns, 1, false);
  const std::string value = testing::text_value(Layout::Columns, text);
  const std::string whole = reply.head + value + reply.tail;
  struct Case {
    std::string name;
    std::string body;
    std::size_t bound;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"direct results past the bound", whole, whole.size() + row_held - 1, too_large(whole.size() + row_held - 1)},
      {"a reply that breaks after the handle", reply.head + value, StatementLimits{}.max_bytes,
       "Thrift protocol error: end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({{.body = c.body}});
    auto session = testing::scripted_session(server.port());
    session->session.limits.max_bytes = c.bound;
    auto out = run(databricks_query(session, "SELECT s FROM t"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.error);
    ASSERT_TRUE(server.wait_requests(3));
    const auto requests = server.requests();
    EXPECT_EQ(methods_of(requests), (Strings{"ExecuteStatement", "CancelOperation", "CloseOperation"}));
    EXPECT_TRUE(names_the_operation(requests[1]));
    EXPECT_TRUE(names_the_operation(requests[2]));
  }
}

TEST(DatabricksHostileServer, AReplyBrokenAfterTheServersCloseCancelsNothing) {
  const std::string whole = page(Call::Execute, Layout::Columns, 1, false);
  // Without the stops of the response and of its result struct: the reply
  // breaks after its direct results, the server's close among them.
  const std::string broken = whole.substr(0, whole.size() - 2);
  ScriptedHttpServer server({{.body = broken}, {.body = whole}});
  auto session = testing::scripted_session(server.port());
  auto out = run(databricks_query(session, "SELECT s FROM t"));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "Thrift protocol error: end of file");
  // A cancel sent behind the first statement would take the reply meant for
  // the second.
  auto next = run(databricks_query(session, "SELECT s FROM t"));
  EXPECT_TRUE(next) << next.error().message();
  EXPECT_EQ(methods_of(server.requests()), (Strings{"ExecuteStatement", "ExecuteStatement"}));
}

}  // namespace
}  // namespace velmorine::engines::databricks
