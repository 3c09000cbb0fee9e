// A response body near the client's own limit (512 MiB) costs about the
// memory it fills, not two or three times it: each case runs in a process
// of its own (this executable again, told so by the environment), and the
// parent reads that process's peak resident size.
#include <http/client.hpp>

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/child_peak.hpp>
#include <test_support/loopback_server.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace velmorine;

namespace {

constexpr const char* kChildVariable = "VELMORINE_HTTP_MEMORY_CASE";
constexpr std::size_t kMiB = 1 << 20;

// This test alone in a child process, with `variables` added to its
// environment: its peak resident size.
std::optional<std::size_t> child_peak(const std::string& test, std::vector<std::string> variables) {
  variables.push_back(std::string(kChildVariable) + "=1");
  return test_support::child_peak_rss("HttpBodyMemory." + test, std::move(variables));
}

bool in_child() { return std::getenv(kChildVariable) != nullptr; }

// Sends a 200 head and then `body_bytes` of body (endless when zero), with
// its length announced when asked.
test_support::LoopbackServer::Serve body_of(std::size_t body_bytes, bool announced) {
  return [body_bytes, announced](int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      auto byte = test_support::recv_exact(fd, 1);
      if (!byte) return;
      head += *byte;
    }
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (announced) reply += "Content-Length: " + std::to_string(body_bytes) + "\r\n";
    if (!test_support::send_all(fd, reply + "\r\n")) return;
    const std::string piece(kMiB, 'x');
    for (std::size_t sent = 0; body_bytes == 0 || sent < body_bytes; sent += piece.size())
      if (!test_support::send_all(fd, piece)) return;
  };
}

Result<http::Response, http::HttpFailure> fetch(std::uint16_t port) {
  runtime::Runtime rt{1};
  http::Client client;
  auto send = [](http::Client c, std::string url) -> awaitable<Result<http::Response, http::HttpFailure>> {
    http::Request request;
    request.url = std::move(url);
    auto got = co_await c.send(std::move(request));
    co_return std::move(got);
  };
  // Moved out, never copied (a shared future's value would be).
  return test_support::run_on(rt, send(client, "http://127.0.0.1:" + std::to_string(port) + "/"));
}

// The whole limit, with a little for the process itself.
constexpr std::size_t kAllowed = http::default_max_body_bytes / 4 * 5;

}  // namespace

TEST(HttpBodyMemory, AnEndlessBodyStopsAtTheLimit) {
  if (in_child()) {
    test_support::LoopbackServer server(body_of(0, false));
    auto got = fetch(server.port());
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().body_too_large);
    return;
  }
  auto peak = child_peak("AnEndlessBodyStopsAtTheLimit", {});
  ASSERT_TRUE(peak) << "the child failed";
  EXPECT_LE(*peak, kAllowed) << *peak / kMiB << " MiB";
}

TEST(HttpBodyMemory, ABodyJustUnderTheLimitIsHeldOnce) {
  const std::size_t size = http::default_max_body_bytes - kMiB;
  for (bool announced : {true, false}) {
    if (in_child()) {
      if ((std::getenv("VELMORINE_HTTP_MEMORY_ANNOUNCED") != nullptr) != announced) continue;
      test_support::LoopbackServer server(body_of(size, announced));
      auto got = fetch(server.port());
      ASSERT_TRUE(got);
      EXPECT_EQ(got->body.size(), size);
      return;
    }
    std::vector<std::string> variables;
    if (announced) variables.push_back("VELMORINE_HTTP_MEMORY_ANNOUNCED=1");
    auto peak = child_peak("ABodyJustUnderTheLimitIsHeldOnce", variables);
    ASSERT_TRUE(peak) << "the child failed (announced " << announced << ")";
    EXPECT_LE(*peak, kAllowed) << *peak / kMiB << " MiB (announced " << announced << ")";
  }
}
