// A reply near the statement's limit (512 MiB) costs about the limit, not
// the body, its decoded columns and their cells three times over: the page's
// values become cells while the reply is read, and the body and the cells
// count together against the limit, whether the page comes in columns or
// in rows. Each case runs in a process of its own (this executable again,
// told by the environment which layout to read); the parent reads that
// process's peak resident size.
#include "support/run.hpp"
#include "support/scripted_session.hpp"
#include "support/thrift_replies.hpp"

#include <engines/databricks/databricks.hpp>
#include <test_support/alone_in_child.hpp>
#include <test_support/streamed_reply.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmorine::engines::databricks {
namespace {

using testing::Layout;
using testing::run;

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kLimit = StatementLimits{}.max_bytes;

// This test alone in a child process reading `layout`: its peak resident size.
std::optional<std::size_t> child_peak(Layout layout) {
  return test_support::peak_in_child(layout == Layout::Rows ? "rows" : "columns");
}

Layout child_layout() { return test_support::child_case() == "rows" ? Layout::Rows : Layout::Columns; }

// Answers ExecuteStatement with about `body_bytes` of one page of 1000-byte
// texts in its direct results, written as it goes rather than held; any
// other call (the cancel and close behind a refused statement) gets no answer.
test_support::LoopbackServer::Serve texts_of(Layout layout, std::size_t body_bytes) {
  return [layout, body_bytes](int fd) {
    auto call = test_support::read_request(fd);
    if (!call || call->find("ExecuteStatement") == std::string::npos) return;
    const std::string value = testing::text_value(layout, std::string(1000, 'x'));
    const std::size_t per_piece = kMiB / value.size();
    const std::size_t pieces = body_bytes / kMiB;
    std::string piece;
    for (std::size_t i = 0; i < per_piece; ++i) piece += value;
    const auto reply =
        testing::text_page_reply(testing::Call::Execute, layout, static_cast<std::int32_t>(pieces * per_piece), false);
    const std::size_t length = reply.head.size() + pieces * piece.size() + reply.tail.size();
    if (!test_support::send_reply_head(fd, "application/x-thrift", length) || !test_support::send_all(fd, reply.head))
      return;
    for (std::size_t p = 0; p < pieces; ++p)
      if (!test_support::send_all(fd, piece)) return;
    test_support::send_all(fd, reply.tail);
  };
}

// The limit, with a little for the process itself.
constexpr std::size_t kAllowed = kLimit / 4 * 5;

TEST(DatabricksReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  if (test_support::in_child()) {
    test_support::LoopbackServer server(texts_of(child_layout(), kLimit - 8 * kMiB));
    auto session = testing::scripted_session(server.port());
    auto out = run(databricks_query(session, "SELECT s FROM t"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Result too large: more than 536870912 bytes of replies");
    return;
  }
  for (Layout layout : {Layout::Columns, Layout::Rows}) {
    SCOPED_TRACE(layout == Layout::Rows ? "row-based" : "column-based");
    auto peak = child_peak(layout);
    ASSERT_TRUE(peak) << "the child failed";
    EXPECT_LE(*peak, kAllowed) << *peak / kMiB << " MiB";
  }
}

TEST(DatabricksReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  if (test_support::in_child()) {
    test_support::LoopbackServer server(texts_of(child_layout(), 240 * kMiB));
    auto session = testing::scripted_session(server.port());
    auto out = run(databricks_query(session, "SELECT s FROM t"));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_GT(out->rows.size(), 240u * 1000);
    EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(std::string(1000, 'x'))});
    return;
  }
  for (Layout layout : {Layout::Columns, Layout::Rows}) {
    SCOPED_TRACE(layout == Layout::Rows ? "row-based" : "column-based");
    auto peak = child_peak(layout);
    ASSERT_TRUE(peak) << "the child failed";
    EXPECT_LE(*peak, kAllowed) << *peak / kMiB << " MiB";
  }
}

}  // namespace
}  // namespace velmorine::engines::databricks
