// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the execute result's rows are read from the
// body one at a time, and the body and the converted rows count together
// against the limit. Each case runs in a process of its own (this executable
// again, told so by the environment); the parent reads that process's peak
// resident size.
#include <engines/turso/remote_client.hpp>
#include <test_support/reply_memory.hpp>
#include <test_support/streamed_reply.hpp>

#include <gtest/gtest.h>

#include <string>

namespace velmorine::engines::turso {
namespace {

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

auto turso_select = [](std::uint16_t port) { return turso_remote_query(turso_local_client(port), "SELECT s FROM t"); };

TEST(TursoReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  test_support::body_near_the_limit_stops_at_it(turso_rows_of, turso_select);
}

TEST(TursoReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  test_support::body_and_rows_within_the_limit_are_read(turso_rows_of, turso_select);
}

}  // namespace
}  // namespace velmorine::engines::turso
