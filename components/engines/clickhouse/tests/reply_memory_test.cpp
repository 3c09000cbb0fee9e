// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the rows are read from the body one at a
// time, and the body and the converted rows count together against the
// limit. Each case runs in a process of its own (this executable again,
// told so by the environment); the parent reads that process's peak
// resident size.
#include "support/run.hpp"

#include <engines/clickhouse/query.hpp>
#include <test_support/alone_in_child.hpp>
#include <test_support/streamed_reply.hpp>

#include <gtest/gtest.h>

#include <string>

namespace velmorine::engines::clickhouse {
namespace {

using testing::local_client;
using testing::run_task;

constexpr std::size_t kMiB = 1 << 20;

// Answers the statement with `body_bytes` (about) of JSON rows of one
// 1000-byte text each, written as it goes rather than held.
test_support::LoopbackServer::Serve rows_of(std::size_t body_bytes) {
  return test_support::streamed_json(R"({"meta":[{"name":"s","type":"String"}],"data":[)",
                                     "[\"" + std::string(1000, 'x') + "\"]", ",", "]}", body_bytes,
                                     "application/json; charset=UTF-8");
}

// The limit, with a little for the process itself.
constexpr std::size_t kAllowed = http::default_max_body_bytes / 4 * 5;

TEST(ClickHouseReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  if (test_support::in_child()) {
    test_support::LoopbackServer server(rows_of(http::default_max_body_bytes - 8 * kMiB));
    auto client = local_client(server.port());
    auto out = run_task(clickhouse_query(client, "SELECT s FROM t"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Result too large: more than 536870912 bytes of replies");
    return;
  }
  auto peak = test_support::peak_in_child();
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kAllowed) << *peak / kMiB << " MiB";
}

TEST(ClickHouseReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  if (test_support::in_child()) {
    test_support::LoopbackServer server(rows_of(240 * kMiB));
    auto client = local_client(server.port());
    auto out = run_task(clickhouse_query(client, "SELECT s FROM t"));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_GT(out->rows.size(), 240u * 1000);
    EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(std::string(1000, 'x'))});
    return;
  }
  auto peak = test_support::peak_in_child();
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kAllowed) << *peak / kMiB << " MiB";
}

}  // namespace
}  // namespace velmorine::engines::clickhouse
