// What the pages' fetch needs of the client: the final head before the body,
// a streamed body that stops reading at its buffer's bound, a per-request
// redirect policy, and credentials that never follow a redirection to
// another origin.
#include <http/client.hpp>

#include <test_support/loopback_server.hpp>
#include <test_support/run_task.hpp>
#include <test_support/scripted_http.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace velmorine;
using namespace std::chrono_literals;

namespace {

Result<http::Response, http::HttpFailure> send(const http::Client& client, http::Request request) {
  return test_support::run_task(client.send(std::move(request)));
}

TEST(HttpStreaming, RedirectPolicyPerRequest) {
  test_support::ScriptedHttpServer other({{.status = 200, .body = "elsewhere"}});
  const std::string away = other.base() + "/landing";
  struct Case {
    const char* name;
    std::optional<long> max_redirections;
    bool stay_on_origin;
    std::string location;
    int status;          // of the response the request ends with
    std::string body;
    std::size_t at_other;  // requests the other origin received
  };
  const std::vector<Case> cases = {
      {"followed", std::nullopt, false, away, 200, "elsewhere", 1},
      {"none followed", 0, false, away, 302, "moved", 0},
      {"credentials held back", std::nullopt, true, away, 302, "", 0},
      {"credentials stay on the origin", std::nullopt, true, "/next", 200, "same origin", 0},
  };
  http::Client client({.connect_timeout = 5s, .timeout = 10s});
  std::size_t other_seen = 0;
  for (const auto& c : cases) {
    test_support::ScriptedHttpServer origin({
        {.status = 302, .headers = {{"Location", c.location}}, .body = "moved"},
        {.status = 200, .body = "same origin"},
    });
    http::Request request{.url = origin.base() + "/start"};
    request.headers.append("X-Api-Key", "secret");
    request.max_redirections = c.max_redirections;
    request.stay_on_origin = c.stay_on_origin;
    std::optional<http::Response> head;
    request.on_head = [&head](http::Response h) { head = std::move(h); };
    auto response = send(client, std::move(request));
    ASSERT_TRUE(response) << c.name << ": " << describe_http_error(response.error());
    EXPECT_EQ(response->status, c.status) << c.name;
    EXPECT_EQ(response->body, c.body) << c.name;
    ASSERT_TRUE(head) << c.name;
    EXPECT_EQ(head->status, c.status) << c.name;
    EXPECT_EQ(head->url, response->url) << c.name;
    if (c.status == 302) {
      EXPECT_EQ(response->url, origin.base() + "/start") << c.name;
      EXPECT_EQ(head->reason, response->reason) << c.name;
      EXPECT_FALSE(head->reason.empty()) << c.name;
      ASSERT_NE(response->header("location"), nullptr) << c.name;
    }
    other_seen += c.at_other;
    EXPECT_EQ(other.requests().size(), other_seen) << c.name;
  }
}

// A body far larger than the stream's buffer: while nobody takes, the client
// holds at most the buffer and one piece, and the server is held back by the
// connection; taking lets it run to the end, every byte in order.
TEST(HttpStreaming, AnUntakenBodyStopsAtTheBufferBound) {
  constexpr std::size_t total = 64u * 1024 * 1024;
  constexpr std::size_t capacity = 256u * 1024;
  constexpr std::size_t piece = 16u * 1024;  // libcurl's largest write
  std::atomic<std::size_t> written{0};
  test_support::LoopbackServer server([&written](int fd) {
    char request[4096];
    (void)::recv(fd, request, sizeof request, 0);
    if (!test_support::send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n")) return;
    std::string block(64 * 1024, '\0');
    for (std::size_t sent = 0; sent < total; sent += block.size()) {
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((sent + i) % 251);
      if (!test_support::send_all(fd, block)) return;
      written += block.size();
    }
  });

  std::mutex mutex;
  std::condition_variable arrived;
  auto stream = std::make_shared<http::BodyStream>(capacity, [&] {
    std::lock_guard lock(mutex);
    arrived.notify_all();
  });
  std::atomic<int> head_status{0};
  http::Request request{.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/big"};
  request.stream = stream;
  request.on_head = [&head_status](http::Response head) { head_status = head.status; };

  http::Client client({.connect_timeout = 5s});
  auto sending = std::async(std::launch::async, [&] { return send(client, std::move(request)); });
  {
    // The bound is reached when a piece is refused (which notifies nobody:
    // look again now and then); nothing is taken meanwhile.
    std::unique_lock lock(mutex);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!stream->paused() && std::chrono::steady_clock::now() < limit) arrived.wait_for(lock, 10ms);
    ASSERT_TRUE(stream->paused());
  }
  EXPECT_EQ(head_status.load(), 200);
  EXPECT_GE(stream->buffered(), capacity);
  EXPECT_LT(stream->buffered(), capacity + piece);
  EXPECT_LT(written.load(), total / 2);

  std::size_t received = 0;
  bool in_order = true;
  auto take_all = [&] {
    std::string data = stream->take();
    for (std::size_t i = 0; i < data.size() && in_order; ++i)
      in_order = static_cast<unsigned char>(data[i]) == (received + i) % 251;
    received += data.size();
  };
  while (sending.wait_for(0s) != std::future_status::ready) {
    take_all();
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, 50ms, [&] { return stream->buffered() > 0; });
  }
  auto response = sending.get();
  take_all();
  ASSERT_TRUE(response) << describe_http_error(response.error());
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(received, total);
  EXPECT_TRUE(in_order);
}

// The browser framing: a body posted as given, empty too, with no form type
// the caller did not name.
TEST(HttpStreaming, BodiesPostedAsGiven) {
  test_support::ScriptedHttpServer server({{.status = 200}, {.status = 200}, {.status = 200}});
  http::Client client({.connect_timeout = 5s, .timeout = 10s});
  struct Case {
    const char* method;
    std::string body;
    bool posts;
  };
  const std::vector<Case> cases = {{"PUT", "{}", true}, {"DELETE", "", true}, {"DELETE", "", false}};
  for (const auto& c : cases) {
    http::Request request{.method = c.method, .url = server.base() + "/x", .body = c.body};
    request.posts_body = c.posts;
    ASSERT_TRUE(send(client, std::move(request)));
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].body, "{}");
  EXPECT_FALSE(seen[0].has_header("content-type"));
  EXPECT_EQ(seen[1].header("content-length"), "0");
  EXPECT_FALSE(seen[1].has_header("content-type"));
  EXPECT_FALSE(seen[2].has_header("content-length"));
}

}  // namespace
