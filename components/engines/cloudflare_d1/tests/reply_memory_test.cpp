// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the last result's rows are read from the
// body one at a time, and the body and the converted rows count together
// against the limit. The case runs in a process of its own (this executable
// again, told so by the environment); the parent reads that process's peak
// resident size.
#include <engines/cloudflare_d1/client.hpp>
#include <test_support/reply_memory.hpp>
#include <test_support/streamed_reply.hpp>

#include <gtest/gtest.h>

#include <string>

namespace velmorine::engines::cloudflare_d1 {
namespace {

// Answers the statement with `body_bytes` (about) of D1 rows of one
// 1000-byte text each, after an earlier statement's small result, written
// as it goes rather than held.
test_support::LoopbackServer::Serve d1_rows_of(std::size_t body_bytes) {
  return test_support::streamed_json(
      R"({"success":true,"result":[{"results":{"columns":["n"],"rows":[[1]]},"meta":{"changes":0,"duration":1}},)"
      R"({"results":{"columns":["s"],"rows":[)",
      "[\"" + std::string(1000, 'x') + "\"]", ",", R"(]},"meta":{"changes":0,"duration":2}}]})", body_bytes);
}

CloudflareD1Client d1_local_client(std::uint16_t port) {
  connection_config::CloudflareD1Config config;
  config.account_id = "acc";
  config.database_id = "db";
  config.api_token = "tok";
  config.api_origin = "http://127.0.0.1:" + std::to_string(port);
  auto client = cloudflare_api_client(std::move(config));
  EXPECT_TRUE(client);
  return std::move(*client);
}

auto cloudflare_d1_select = [](std::uint16_t port) { return d1_query_rows(d1_local_client(port), "SELECT s FROM t"); };

TEST(D1ReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  test_support::body_near_the_limit_stops_at_it(d1_rows_of, cloudflare_d1_select);
}

TEST(D1ReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  test_support::body_and_rows_within_the_limit_are_read(d1_rows_of, cloudflare_d1_select);
}

}  // namespace
}  // namespace velmorine::engines::cloudflare_d1
