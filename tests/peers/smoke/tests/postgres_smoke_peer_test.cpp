// The PostgreSQL peer listens where it says and offers TLS.
#include <runtime/asio.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

using namespace velmorine;

TEST(PostgresPeer, AcceptsTcpAndOffersTls) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  asio::io_context io;
  asio::ip::tcp::socket sock(io);
  // make_address parses a numeric address and does no name lookup, so the host variable must hold
  // an IP; a host name throws and fails the test.
  sock.connect(asio::ip::tcp::endpoint{asio::ip::make_address(*test_support::env("VELMORINE_PG_HOST")),
                static_cast<unsigned short>(std::stoi(*test_support::env("VELMORINE_PG_PORT")))});
  // SSLRequest: length 8, code 80877103
  const unsigned char ssl_request[] = {0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x2f};
  asio::write(sock, asio::buffer(ssl_request));
  char answer = 0;
  // The server answers with one unencrypted byte before any handshake: S accepts TLS, N declines
  // it.
  asio::read(sock, asio::buffer(&answer, 1));
  EXPECT_EQ(answer, 'S');
}
