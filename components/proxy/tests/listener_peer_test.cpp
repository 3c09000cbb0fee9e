// The local forwarding listener against the real OpenSSH peer: the probe's
// refusal opens no port, accepted connections are relayed with half-close in
// both directions, and releasing the stop handle closes the port.
#include "support/sshd.hpp"

#include <proxy/host_keys.hpp>
#include <proxy/listener.hpp>

#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

using namespace velmorine;
using namespace velmorine::proxy;
using namespace velmorine::proxy::testing;
namespace cc = velmorine::connection_config;

namespace {

class ListenerPeer : public ::testing::Test {
 protected:
  void SetUp() override { set_host_key_file({}); }
  EchoServer echo;
};

// A blocking client of the forwarded port: sends, half-closes, reads to the end.
std::string through_port(const asio::ip::tcp::endpoint& at, const std::string& data) {
  asio::io_context io;
  asio::ip::tcp::socket s(io);
  boost::system::error_code ec;
  s.connect(at, ec);
  if (ec) return "connect: " + ec.message();
  asio::write(s, asio::buffer(data), ec);
  s.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  std::string out;
  char buffer[65536];
  for (;;) {
    std::size_t n = s.read_some(asio::buffer(buffer), ec);
    if (ec) break;
    out.append(buffer, n);
  }
  return out;
}

}  // namespace

TEST_F(ListenerPeer, RelaysEachConnectionWithHalfCloseUntilStopped) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  TunnelTarget target{"127.0.0.1", password_settings(), echo.port()};
  auto bound = run(bind_tunnel_listener(target));
  ASSERT_TRUE(bound) << bound.error().message();
  auto [at, stop] = std::move(*bound);
  EXPECT_EQ(at.address().to_string(), "127.0.0.1");
  EXPECT_NE(at.port(), 0);

  // Two clients at once, each through its own SSH connection; the echo ends
  // only after the client's end of data has crossed the channel.
  std::string big(1 << 20, 'q');
  auto first = std::async(std::launch::async, [&] { return through_port(at, big); });
  auto second = std::async(std::launch::async, [&] { return through_port(at, "second"); });
  EXPECT_EQ(first.get().size(), big.size());
  EXPECT_EQ(second.get(), "second");

  stop.stop();
  bool refused = false;
  for (int i = 0; i < 100 && !refused; ++i) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    boost::system::error_code ec;
    s.connect(at, ec);
    refused = ec == asio::error::connection_refused;
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(refused);
}

TEST_F(ListenerPeer, FailedProbeOpensNoPort) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  TunnelTarget target{"127.0.0.1", ssh_settings(cc::SshPasswordAuth{"wrong"}), echo.port()};
  auto bound = run(bind_tunnel_listener(target));
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().message(), "SSH proxy error: Authenticate failed");
}

// Loopback is open to every user of the machine: a connection from another
// user is closed before any of its bytes goes through the tunnel, ours is
// relayed as before.
TEST_F(ListenerPeer, ServesOnlyItsOwnUser) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  TunnelTarget target{"127.0.0.1", password_settings(), echo.port()};
  auto bound = run(bind_tunnel_listener(target));
  ASSERT_TRUE(bound) << bound.error().message();
  auto [at, stop] = std::move(*bound);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user: sends, and must see the connection end without an echo.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(at.port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(3);
    timeval patience{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    (void)!::write(fd, "secret", 6);
    ::shutdown(fd, SHUT_WR);
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EAGAIN) ::_exit(5);
    ::_exit(n <= 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(through_port(at, "mine"), "mine");
}
