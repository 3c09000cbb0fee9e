// The relay over two local socket pairs: the data arrives whole with its
// end in both directions, and a side that can no longer be written ends the
// relay even while the other side stays silent with its next read pending.
#include "relay.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace velmorine;
using local_socket = asio::local::stream_protocol::socket;

namespace {

struct Pair {
  local_socket relay_side, client_side;
  explicit Pair(asio::io_context& io) : relay_side(io), client_side(io) { asio::local::connect_pair(relay_side, client_side); }
};

// Starts the relay between the two pairs; `done` is raised when it returns.
void start_relay(asio::io_context& io, Pair& a, Pair& b, bool& done) {
  auto body = [](net::Stream x, net::Stream y, bool* d) -> awaitable<void> {
    co_await proxy::detail::relay(std::move(x), std::move(y));
    *d = true;
  };
  asio::co_spawn(io,
                 body(proxy::detail::local_stream(std::move(a.relay_side)),
                      proxy::detail::local_stream(std::move(b.relay_side)), &done),
                 asio::detached);
}

std::string read_to_end(local_socket& s) {
  std::string out;
  char buffer[65536];
  boost::system::error_code ec;
  for (;;) {
    std::size_t n = s.read_some(asio::buffer(buffer), ec);
    if (ec) return out;
    out.append(buffer, n);
  }
}

}  // namespace

TEST(Relay, CopiesBothWaysWithTheirEnds) {
  asio::io_context io;
  Pair a(io), b(io);
  bool done = false;
  start_relay(io, a, b, done);
  std::thread loop([&] { io.run(); });

  // More than one chunk each way, so the next read overlaps the last write.
  const std::string down(3 << 20, 'd'), up((1 << 20) + 5, 'u');
  auto send_all = [](local_socket& s, const std::string& data) {
    asio::write(s, asio::buffer(data));
    s.shutdown(local_socket::shutdown_send);
  };
  std::thread to_b([&] { send_all(b.client_side, down); });
  std::thread to_a([&] { send_all(a.client_side, up); });
  std::string at_b;
  std::thread from_b([&] { at_b = read_to_end(b.client_side); });
  EXPECT_EQ(read_to_end(a.client_side), down);
  from_b.join();
  EXPECT_EQ(at_b, up);
  to_a.join();
  to_b.join();
  loop.join();
  EXPECT_TRUE(done);
}

TEST(Relay, AFailedWriteEndsTheRelayWhileTheOtherSideIsSilent) {
  asio::io_context io;
  Pair a(io), b(io);
  b.client_side.close();  // writes to b now fail
  bool done = false;
  start_relay(io, a, b, done);
  // One chunk from a, and then nothing (a's client stays open): the write
  // to b fails and must end the read of a that waits meanwhile.
  asio::write(a.client_side, asio::buffer(std::string("x")));
  io.run();
  EXPECT_TRUE(done);
  EXPECT_EQ(read_to_end(a.client_side), "");
}
