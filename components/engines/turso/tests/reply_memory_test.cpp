// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the execute result's rows are read from the
// body one at a time, and the body and the converted rows count together
// against the limit. Each case runs in a process of its own (this executable
// again, told so by the environment); the parent reads that process's peak
// resident size.
#include <engines/turso/remote_client.hpp>
#include <test_support/alone_in_child.hpp>
#include <test_support/run_task.hpp>
#include <test_support/streamed_reply.hpp>

#include <gtest/gtest.h>

#include <string>

namespace velmorine::engines::turso {
namespace {

using test_support::run_task;

constexpr std::size_t kTursoMiB = 1 << 20;

// Answers the pipeline with `body_bytes` (about) of rows of one 1000-byte
// text each, written as it goes rather than held.
test_support::LoopbackServer::Serve turso_rows_of(std::size_t body_bytes) {
  return test_support::streamed_json(
      R"({"baton":null,"base_url":null,"results":[{"type":"ok","response":{"type":"execute",)"
      R"("result":{"cols":[{"name":"s","decltype":"TEXT"}],"rows":[)",
      R"([{"type":"text","value":")" + std::string(1000, 'x') + "\"}]", ",",
      R"(],"affected_row_count":0}}},{"type":"ok","response":{"type":"close"}}]})", body_bytes);
}

TursoRemoteClient turso_local_client(std::uint16_t port) {
  auto client = turso_remote_client("http://127.0.0.1:" + std::to_string(port), "tok");
  EXPECT_TRUE(client);
  return std::move(*client);
}

// The limit, with a little for the process itself.
constexpr std::size_t kTursoAllowed = http::default_max_body_bytes / 4 * 5;

TEST(TursoReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  if (test_support::in_child()) {
    test_support::LoopbackServer server(turso_rows_of(http::default_max_body_bytes - 8 * kTursoMiB));
    auto out = run_task(turso_remote_query(turso_local_client(server.port()), "SELECT s FROM t"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Result too large: more than 536870912 bytes of replies");
    return;
  }
  auto peak = test_support::peak_in_child();
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kTursoAllowed) << *peak / kTursoMiB << " MiB";
}

TEST(TursoReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  if (test_support::in_child()) {
    test_support::LoopbackServer server(turso_rows_of(240 * kTursoMiB));
    auto out = run_task(turso_remote_query(turso_local_client(server.port()), "SELECT s FROM t"));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_GT(out->rows.size(), 240u * 1000);
    ASSERT_EQ(out->columns.size(), 1u);
    EXPECT_EQ(out->columns[0].name, "s");
    EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(std::string(1000, 'x'))});
    return;
  }
  auto peak = test_support::peak_in_child();
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kTursoAllowed) << *peak / kTursoMiB << " MiB";
}

}  // namespace
}  // namespace velmorine::engines::turso
