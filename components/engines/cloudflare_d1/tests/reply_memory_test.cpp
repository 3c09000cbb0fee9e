// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the last result's rows are read from the
// body one at a time, and the body and the converted rows count together
// against the limit. The case runs in a process of its own (this executable
// again, told so by the environment); the parent reads that process's peak
// resident size.
#include <engines/cloudflare_d1/client.hpp>
#include <test_support/child_peak.hpp>
#include <test_support/loopback_server.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::engines::cloudflare_d1 {
namespace {

using test_support::run_task;

constexpr const char* kD1ChildVariable = "VELMORINE_D1_MEMORY_CASE";
constexpr std::size_t kD1MiB = 1 << 20;

// This test alone in a child process: its peak resident size.
std::optional<std::size_t> d1_child_peak(const std::string& test) {
  return test_support::child_peak_rss("D1ReplyMemory." + test, {std::string(kD1ChildVariable) + "=1"});
}

bool in_d1_child() { return std::getenv(kD1ChildVariable) != nullptr; }

// Answers the statement with `body_bytes` (about) of D1 rows of one
// 1000-byte text each, after an earlier statement's small result, written
// as it goes rather than held.
test_support::LoopbackServer::Serve d1_rows_of(std::size_t body_bytes) {
  return [body_bytes](int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      auto byte = test_support::recv_exact(fd, 1);
      if (!byte) return;
      head += *byte;
    }
    // The statement itself is read, so closing never cuts the reply short.
    auto length_at = head.find("Content-Length: ");
    if (length_at == std::string::npos) length_at = head.find("content-length: ");
    if (length_at != std::string::npos) {
      const auto length = std::stoul(head.substr(length_at + 16));
      if (!test_support::recv_exact(fd, length)) return;
    }
    const std::string start =
        R"({"success":true,"result":[{"results":{"columns":["n"],"rows":[[1]]},"meta":{"changes":0,"duration":1}},)"
        R"({"results":{"columns":["s"],"rows":[)";
    const std::string row = "[\"" + std::string(1000, 'x') + "\"]";
    const std::size_t rows_per_piece = kD1MiB / (row.size() + 1);
    const std::size_t pieces = body_bytes / kD1MiB;
    std::string piece;
    for (std::size_t i = 0; i < rows_per_piece; ++i) piece += "," + row;
    const std::string end = R"(]},"meta":{"changes":0,"duration":2}}]})";
    const std::size_t length = start.size() + pieces * piece.size() - 1 + end.size();
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                        "Content-Length: " + std::to_string(length) + "\r\n\r\n" + start;
    if (!test_support::send_all(fd, reply)) return;
    for (std::size_t p = 0; p < pieces; ++p)
      if (!test_support::send_all(fd, p == 0 ? std::string_view(piece).substr(1) : std::string_view(piece))) return;
    test_support::send_all(fd, end);
  };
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
  if (in_d1_child()) {
    test_support::LoopbackServer server(d1_rows_of(http::default_max_body_bytes - 8 * kD1MiB));
    auto out = run_task(d1_query_rows(d1_local_client(server.port()), "SELECT s FROM t"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Result too large: more than 536870912 bytes of replies");
    return;
  }
  auto peak = d1_child_peak("ABodyNearTheLimitStopsAtItWithItsRows");
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kD1Allowed) << *peak / kD1MiB << " MiB";
}

TEST(D1ReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  if (in_d1_child()) {
    test_support::LoopbackServer server(d1_rows_of(240 * kD1MiB));
    auto out = run_task(d1_query_rows(d1_local_client(server.port()), "SELECT s FROM t"));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_GT(out->rows.size(), 240u * 1000);
    ASSERT_EQ(out->columns.size(), 1u);
    EXPECT_EQ(out->columns[0].name, "s");
    EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(std::string(1000, 'x'))});
    return;
  }
  auto peak = d1_child_peak("ABodyAndItsRowsWithinTheLimitAreRead");
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kD1Allowed) << *peak / kD1MiB << " MiB";
}

}  // namespace
}  // namespace velmorine::engines::cloudflare_d1
