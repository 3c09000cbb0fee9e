// The owner of a loopback connection's other end, as a listener that serves
// only its own user sees it.
#include <net/loopback_peer.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

using namespace velmorine;
using tcp = asio::ip::tcp;

namespace {

// A listener, one client connected to it, and the server's end.
struct Connected {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::socket client{io};
  tcp::socket served{io};
  Connected(const tcp::endpoint& listen_at, const asio::ip::address& connect_to) {
    acceptor.open(listen_at.protocol());
    if (listen_at.address().is_v6()) acceptor.set_option(asio::ip::v6_only(false));
    acceptor.bind(listen_at);
    acceptor.listen();
    client.connect(tcp::endpoint(connect_to, acceptor.local_endpoint().port()));
    served = acceptor.accept();
  }
  std::optional<uid_t> owner_of_client() {
    return net::loopback_peer_uid(served.local_endpoint(), served.remote_endpoint());
  }
};

TEST(LoopbackPeer, FindsOurOwnUserOnEitherEnd) {
  Connected c(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), asio::ip::make_address("127.0.0.1"));
  EXPECT_EQ(c.owner_of_client(), std::optional<uid_t>(::getuid()));
  EXPECT_EQ(net::loopback_peer_uid(c.client.local_endpoint(), c.client.remote_endpoint()),
            std::optional<uid_t>(::getuid()));
}

TEST(LoopbackPeer, FindsAnIpv4ClientOfADualStackListener) {
  boost::system::error_code ec;
  asio::io_context probe;
  tcp::acceptor v6(probe);
  v6.open(tcp::v6(), ec);
  if (!ec) v6.bind(tcp::endpoint(asio::ip::make_address("::1"), 0), ec);
  if (ec) GTEST_SKIP() << "no IPv6 loopback here";
  Connected c(tcp::endpoint(tcp::v6(), 0), asio::ip::make_address("127.0.0.1"));
  ASSERT_TRUE(c.served.remote_endpoint().address().to_v6().is_v4_mapped());
  EXPECT_EQ(c.owner_of_client(), std::optional<uid_t>(::getuid()));
  Connected six(tcp::endpoint(asio::ip::make_address("::1"), 0), asio::ip::make_address("::1"));
  EXPECT_EQ(six.owner_of_client(), std::optional<uid_t>(::getuid()));
}

TEST(LoopbackPeer, AnEndThatIsNotThereHasNoOwner) {
  Connected c(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), asio::ip::make_address("127.0.0.1"));
  // A live connection's own end with another port, and ends of two families.
  EXPECT_EQ(net::loopback_peer_uid(tcp::endpoint(c.served.local_endpoint().address(), 1), c.served.remote_endpoint()),
            std::nullopt);
  EXPECT_EQ(net::loopback_peer_uid(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 1),
                                   tcp::endpoint(asio::ip::make_address("::1"), 2)),
            std::nullopt);
}

TEST(LoopbackPeer, NamesAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor.local_endpoint().port();
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user connects and stays until the parent has looked.
    ::close(hold[1]);
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(3);
    char c = 0;
    (void)!::read(hold[0], &c, 1);
    ::_exit(0);
  }
  ::close(hold[0]);
  tcp::socket served = acceptor.accept();
  EXPECT_EQ(net::loopback_peer_uid(served.local_endpoint(), served.remote_endpoint()), std::optional<uid_t>(65534));
  ::close(hold[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
