// A TCP forwarder on loopback in front of a server, which a test can take
// down and bring back on the same port: down closes the listener and every
// forwarded connection (each side sees its stream end), so connecting is
// refused until up listens again.
//
//   LoopbackForwarder gate(server_port);
//   client.connect("127.0.0.1", gate.port());
//   gate.down();  ...  gate.up();
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace velmorine::engines::postgres::testing {

class LoopbackForwarder {
 public:
  // Listening on a free port, forwarding to 127.0.0.1:`target`.
  explicit LoopbackForwarder(std::uint16_t target);
  ~LoopbackForwarder();
  LoopbackForwarder(const LoopbackForwarder&) = delete;
  LoopbackForwarder& operator=(const LoopbackForwarder&) = delete;

  std::uint16_t port() const { return port_; }
  void down();
  // False when the port could not be listened on again.
  bool up();

 private:
  bool listen_on(std::uint16_t port);
  void accept_loop(int listener);
  void pump(int from, int to);

  const std::uint16_t target_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> pumps_;
};

}  // namespace velmorine::engines::postgres::testing
