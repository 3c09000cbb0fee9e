// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the last result's rows are read from the
// body one at a time, and the body and the converted rows count together
// against the limit. Each case runs in a process of its own (this executable
// again, told so by the environment); the parent reads that process's peak
// resident size.
#include <engines/rqlite/client.hpp>
#include <test_support/reply_memory.hpp>
#include <test_support/streamed_reply.hpp>

#include <gtest/gtest.h>

#include <string>

namespace velmorine::engines::rqlite {
namespace {

// Answers the statement with `body_bytes` (about) of rqlite rows of one
// 1000-byte text each, written as it goes rather than held.
test_support::LoopbackServer::Serve rqlite_rows_of(std::size_t body_bytes) {
  return test_support::streamed_json(R"({"results":[{"columns":["s"],"types":["text"],"values":[)",
                                     "[\"" + std::string(1000, 'x') + "\"]", ",", R"(],"time":0.002}],"time":0.003})",
                                     body_bytes);
}

RqliteClient rqlite_local_client(std::uint16_t port) {
  RqliteSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  auto client = rqlite_connect(std::move(s));
  EXPECT_TRUE(client);
  return std::move(*client);
}

auto rqlite_select = [](std::uint16_t port) { return rqlite_query(rqlite_local_client(port), "SELECT s FROM t"); };

TEST(RqliteReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  test_support::body_near_the_limit_stops_at_it(rqlite_rows_of, rqlite_select);
}

TEST(RqliteReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  test_support::body_and_rows_within_the_limit_are_read(rqlite_rows_of, rqlite_select);
}

}  // namespace
}  // namespace velmorine::engines::rqlite
