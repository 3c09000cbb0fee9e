// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the last result's rows are read from the
// body one at a time, and the body and the converted rows count together
// against the limit. The case runs in a process of its own (this executable
// again, told so by the environment); the parent reads that process's peak
// resident size.
#include <engines/cloudflare_d1/client.hpp>
#include <test_support/alone_in_child.hpp>
#include <test_support/run_task.hpp>
#include <test_support/streamed_reply.hpp>

#include <gtest/gtest.h>

#include <string>

namespace velmorine::engines::cloudflare_d1 {
namespace {

using test_support::run_task;

constexpr std::size_t kD1MiB = 1 << 20;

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

// The limit, with a little for the process itself.
constexpr std::size_t kD1Allowed = http::default_max_body_bytes / 4 * 5;

TEST(D1ReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  if (test_support::in_child()) {
    test_support::LoopbackServer server(d1_rows_of(http::default_max_body_bytes - 8 * kD1MiB));
    auto out = run_task(d1_query_rows(d1_local_client(server.port()), "SELECT s FROM t"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Result too large: more than 536870912 bytes of replies");
    return;
  }
  auto peak = test_support::peak_in_child();
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kD1Allowed) << *peak / kD1MiB << " MiB";
}

TEST(D1ReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  if (test_support::in_child()) {
    test_support::LoopbackServer server(d1_rows_of(240 * kD1MiB));
    auto out = run_task(d1_query_rows(d1_local_client(server.port()), "SELECT s FROM t"));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_GT(out->rows.size(), 240u * 1000);
    ASSERT_EQ(out->columns.size(), 1u);
    EXPECT_EQ(out->columns[0].name, "s");
    EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(std::string(1000, 'x'))});
    return;
  }
  auto peak = test_support::peak_in_child();
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kD1Allowed) << *peak / kD1MiB << " MiB";
}

}  // namespace
}  // namespace velmorine::engines::cloudflare_d1
