// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the rows are read from the body one at a
// time, and the body and the converted rows count together against the
// limit. Each case runs in a process of its own (this executable again,
// told so by the environment); the parent reads that process's peak
// resident size.
#include "support/run.hpp"

#include <engines/clickhouse/query.hpp>
#include <test_support/child_peak.hpp>
#include <test_support/loopback_server.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::engines::clickhouse {
namespace {

using testing::local_client;
using testing::run_task;

constexpr const char* kChildVariable = "VELMORINE_CLICKHOUSE_MEMORY_CASE";
constexpr std::size_t kMiB = 1 << 20;

// This test alone in a child process: its peak resident size.
std::optional<std::size_t> child_peak(const std::string& test) {
  return test_support::child_peak_rss("ClickHouseReplyMemory." + test, {std::string(kChildVariable) + "=1"});
}

bool in_child() { return std::getenv(kChildVariable) != nullptr; }

// Answers the statement with `body_bytes` (about) of JSON rows of one
// 1000-byte text each, written as it goes rather than held.
test_support::LoopbackServer::Serve rows_of(std::size_t body_bytes) {
  return [body_bytes](int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      auto byte = test_support::recv_exact(fd, 1);
      if (!byte) return;
      head += *byte;
    }
    // The statement itself is read, so closing never cuts the reply short.
    auto length_at = head.find("Content-Length: ");
    if (length_at != std::string::npos) {
      const auto length = std::stoul(head.substr(length_at + 16));
      if (!test_support::recv_exact(fd, length)) return;
    }
    const std::string start = R"({"meta":[{"name":"s","type":"String"}],"data":[)";
    const std::string row = "[\"" + std::string(1000, 'x') + "\"]";
    const std::size_t rows_per_piece = kMiB / (row.size() + 1);
    const std::size_t pieces = body_bytes / kMiB;
    std::string piece;
    for (std::size_t i = 0; i < rows_per_piece; ++i) piece += "," + row;
    const std::string end = "]}";
    const std::size_t length = start.size() + pieces * piece.size() - 1 + end.size();
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\nConnection: close\r\n"
                        "Content-Length: " + std::to_string(length) + "\r\n\r\n" + start;
    if (!test_support::send_all(fd, reply)) return;
    for (std::size_t p = 0; p < pieces; ++p)
      if (!test_support::send_all(fd, p == 0 ? std::string_view(piece).substr(1) : std::string_view(piece))) return;
    test_support::send_all(fd, end);
  };
}

// The limit, with a little for the process itself.
constexpr std::size_t kAllowed = http::default_max_body_bytes / 4 * 5;

TEST(ClickHouseReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  if (in_child()) {
    test_support::LoopbackServer server(rows_of(http::default_max_body_bytes - 8 * kMiB));
    auto client = local_client(server.port());
    auto out = run_task(clickhouse_query(client, "SELECT s FROM t"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Result too large: more than 536870912 bytes of replies");
    return;
  }
  auto peak = child_peak("ABodyNearTheLimitStopsAtItWithItsRows");
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kAllowed) << *peak / kMiB << " MiB";
}

TEST(ClickHouseReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  if (in_child()) {
    test_support::LoopbackServer server(rows_of(240 * kMiB));
    auto client = local_client(server.port());
    auto out = run_task(clickhouse_query(client, "SELECT s FROM t"));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_GT(out->rows.size(), 240u * 1000);
    EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(std::string(1000, 'x'))});
    return;
  }
  auto peak = child_peak("ABodyAndItsRowsWithinTheLimitAreRead");
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kAllowed) << *peak / kMiB << " MiB";
}

}  // namespace
}  // namespace velmorine::engines::clickhouse
