// A scripted HTTP/1.1 server on loopback, for the replies a working service
// never gives (retries, refusals, broken or endless bodies; Presto and Trino
// otherwise run against the stateful coordinator of tests/peers/trino): each
// request, on whatever keep-alive connection it comes, takes the next reply of
// the script; every request is recorded. After the script a request gets 500.
//
//   test_support::ScriptedHttpServer server({
//       {.status = 503},
//       {.status = 200, .headers = {{"X-Trino-Set-Catalog", "hive"}},
//        .body = R"({"nextUri":"{base}/v1/statement/q/1","stats":{}})"},
//   });
//   server.base();                 // "http://127.0.0.1:PORT"; "{base}" and "{port}" in
//                                  // bodies and header values stand for it and its port
//   server.requests()[1].header("X-Trino-User");
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmorine::test_support {

struct SeenRequest;

struct ScriptedReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Never answers: holds the request (a long poll) until the client gives up
  // its connection.
  bool hold = false;
  // When set, the reply is what this makes of the request (a stand-in that
  // checks what it is sent, such as a token endpoint verifying a signature).
  std::function<ScriptedReply(const SeenRequest&)> respond;
};

struct SeenRequest {
  std::string method;
  std::string target;  // the request target, as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first value of the header (names without case), "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class ScriptedHttpServer {
 public:
  explicit ScriptedHttpServer(std::vector<ScriptedReply> script);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<SeenRequest> requests() const;
  // Connections accepted so far.
  std::size_t accepted() const;
  // Held requests whose client closed the connection.
  int abandoned() const { return abandoned_.load(); }
  // Waits (up to `limit`) until at least `n` requests arrived.
  bool wait_requests(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  bool wait_abandoned(int n, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  void accept_loop();
  void serve(int fd);
  void drop(int fd);
  ScriptedReply next_reply(SeenRequest request);
  std::string expand(std::string text) const;

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> abandoned_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<ScriptedReply> script_;
  std::size_t next_ = 0;
  std::vector<SeenRequest> seen_;
  std::vector<int> connections_;
  std::size_t accepted_ = 0;
  std::vector<std::thread> handlers_;
};

}  // namespace velmorine::test_support
