// What a Redis connection over TLS offers in its hello, as a loopback TLS
// server records it: three TLS 1.3 suites and six forward-secret AEAD TLS 1.2
// suites, and the key-exchange groups (the hybrid X25519MLKEM768 first where
// OpenSSL knows it).
#include "support/run.hpp"

#include <kvdb/encodings.hpp>
#include <kvdb/redis.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace velmorine::kvdb {
namespace {

struct Hello {
  std::vector<std::uint16_t> ciphers;
  std::vector<std::uint16_t> groups;
};

std::vector<std::uint16_t> pairs_of(const unsigned char* p, std::size_t n) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i + 1 < n; i += 2) out.push_back(static_cast<std::uint16_t>(p[i] << 8 | p[i + 1]));
  return out;
}

// Records the client's hello and ends the handshake there.
int record_hello(SSL* ssl, int* alert, void* arg) {
  auto* hello = static_cast<Hello*>(arg);
  const unsigned char* ciphers = nullptr;
  const std::size_t n = SSL_client_hello_get0_ciphers(ssl, &ciphers);
  for (auto id : pairs_of(ciphers, n))
    if (id != 0x00ff) hello->ciphers.push_back(id);  // the renegotiation signal is no suite
  const unsigned char* ext = nullptr;
  std::size_t ext_len = 0;
  if (SSL_client_hello_get0_ext(ssl, 10 /* supported_groups */, &ext, &ext_len) == 1 && ext_len >= 2)
    hello->groups = pairs_of(ext + 2, ext_len - 2);
  *alert = SSL_AD_HANDSHAKE_FAILURE;
  return SSL_CLIENT_HELLO_ERROR;
}

TEST(RedisTls, TheHelloOffersTheProvidersSuitesAndGroups) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

  Hello hello;
  std::thread server([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_client_hello_cb(ctx, record_hello, &hello);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    SSL_accept(ssl);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
  });

  connection_config::RedisConfig c;
  c.host = "127.0.0.1";
  c.port = ntohs(addr.sin_port);
  c.tls.enabled = true;
  c.tls.insecure = true;
  auto refused = testing::run(redis_connect(std::move(c)));
  server.join();
  ::close(listener);
  EXPECT_FALSE(refused);

  EXPECT_EQ(hello.ciphers, (std::vector<std::uint16_t>{0x1302, 0x1301, 0x1303,            // TLS 1.3
                                                       0xc02c, 0xc02b, 0xcca9,            // ECDHE-ECDSA
                                                       0xc030, 0xc02f, 0xcca8}));         // ECDHE-RSA
  std::vector<std::uint16_t> groups{0x001d, 0x0017, 0x0018};  // X25519, P-256, P-384
  ASSERT_TRUE(tls_crypto_provider());
  if (tls_crypto_provider()->groups.rfind("X25519MLKEM768", 0) == 0) groups.insert(groups.begin(), 0x11ec);
  EXPECT_EQ(hello.groups, groups);
}

}  // namespace
}  // namespace velmorine::kvdb
