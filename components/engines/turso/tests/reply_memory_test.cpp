// A reply near the result's limit (512 MiB) costs about the limit, not the
// body and its rows twice over: the execute result's rows are read from the
// body one at a time, and the body and the converted rows count together
// against the limit. Each case runs in a process of its own (this executable
// again, told so by the environment); the parent reads that process's peak
// resident size.
#include <engines/turso/remote_client.hpp>
#include <test_support/child_peak.hpp>
#include <test_support/loopback_server.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::engines::turso {
namespace {

using test_support::run_task;

constexpr const char* kTursoChildVariable = "VELMORINE_TURSO_MEMORY_CASE";
constexpr std::size_t kTursoMiB = 1 << 20;

// This test alone in a child process: its peak resident size.
std::optional<std::size_t> turso_child_peak(const std::string& test) {
  return test_support::child_peak_rss("TursoReplyMemory." + test, {std::string(kTursoChildVariable) + "=1"});
}

bool in_turso_child() { return std::getenv(kTursoChildVariable) != nullptr; }

// Answers the pipeline with `body_bytes` (about) of rows of one 1000-byte
// text each, written as it goes rather than held.
test_support::LoopbackServer::Serve turso_rows_of(std::size_t body_bytes) {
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
    const std::string start = R"({"baton":null,"base_url":null,"results":[{"type":"ok","response":{"type":"execute",)"
                              R"("result":{"cols":[{"name":"s","decltype":"TEXT"}],"rows":[)";
    const std::string row = R"([{"type":"text","value":")" + std::string(1000, 'x') + "\"}]";
    const std::size_t rows_per_piece = kTursoMiB / (row.size() + 1);
    const std::size_t pieces = body_bytes / kTursoMiB;
    std::string piece;
    for (std::size_t i = 0; i < rows_per_piece; ++i) piece += "," + row;
    const std::string end = R"(],"affected_row_count":0}}},{"type":"ok","response":{"type":"close"}}]})";
    const std::size_t length = start.size() + pieces * piece.size() - 1 + end.size();
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                        "Content-Length: " + std::to_string(length) + "\r\n\r\n" + start;
    if (!test_support::send_all(fd, reply)) return;
    for (std::size_t p = 0; p < pieces; ++p)
      if (!test_support::send_all(fd, p == 0 ? std::string_view(piece).substr(1) : std::string_view(piece))) return;
    test_support::send_all(fd, end);
  };
}

TursoRemoteClient turso_local_client(std::uint16_t port) {
  auto client = turso_remote_client("http://127.0.0.1:" + std::to_string(port), "tok");
  EXPECT_TRUE(client);
  return std::move(*client);
}

// The limit, with a little for the process itself.
constexpr std::size_t kTursoAllowed = http::default_max_body_bytes / 4 * 5;

TEST(TursoReplyMemory, ABodyNearTheLimitStopsAtItWithItsRows) {
  if (in_turso_child()) {
    test_support::LoopbackServer server(turso_rows_of(http::default_max_body_bytes - 8 * kTursoMiB));
    auto out = run_task(turso_remote_query(turso_local_client(server.port()), "SELECT s FROM t"));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "Result too large: more than 536870912 bytes of replies");
    return;
  }
  auto peak = turso_child_peak("ABodyNearTheLimitStopsAtItWithItsRows");
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kTursoAllowed) << *peak / kTursoMiB << " MiB";
}

TEST(TursoReplyMemory, ABodyAndItsRowsWithinTheLimitAreRead) {
  if (in_turso_child()) {
    test_support::LoopbackServer server(turso_rows_of(240 * kTursoMiB));
    auto out = run_task(turso_remote_query(turso_local_client(server.port()), "SELECT s FROM t"));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_GT(out->rows.size(), 240u * 1000);
    ASSERT_EQ(out->columns.size(), 1u);
    EXPECT_EQ(out->columns[0].name, "s");
    EXPECT_EQ(out->rows.back(), cell::Row{cell::CellValue(std::string(1000, 'x'))});
    return;
  }
  auto peak = turso_child_peak("ABodyAndItsRowsWithinTheLimitAreRead");
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kTursoAllowed) << *peak / kTursoMiB << " MiB";
}

}  // namespace
}  // namespace velmorine::engines::turso
