// A raw TCP server on loopback for the hostile-server tests of the protocol
// clients: each accepted connection is handed to `serve` on a thread of its
// own, which speaks the protocol (badly) with the blocking helpers below.
// Dropping the server closes the listener and every connection, which ends
// any `serve` still writing or waiting.
//
//   test_support::LoopbackServer server([](int fd) {
//     test_support::send_all(fd, "garbage");
//   });
//   client.connect("127.0.0.1", server.port());
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmorine::test_support {

class LoopbackServer {
 public:
  using Serve = std::function<void(int fd)>;
  explicit LoopbackServer(Serve serve);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  void accept_loop();

  Serve serve_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> handlers_;
};

// Writes all bytes; false once the peer is gone (no SIGPIPE).
bool send_all(int fd, std::string_view bytes);
// Exactly `n` bytes, or nothing when the stream ends first.
std::optional<std::string> recv_exact(int fd, std::size_t n);

}  // namespace velmorine::test_support
