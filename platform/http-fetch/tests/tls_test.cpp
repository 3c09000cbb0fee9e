// Certificates are verified against the system's trust store: a server with a
// certificate of its own making is refused before any request leaves.
#include "support/page_client.hpp"

#include <test_support/peers.hpp>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace velmorine::http_fetch::testing {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Plays a TLS server with a throwaway certificate on a loopback port and sends the client to it.
// The server runs on its own thread because its accept and handshake block while the client's
// fetch runs here. The outcome is judged only after that thread has ended.
TEST(Tls, ASelfSignedServerIsRefused) {
  test_support::TempDir dir;
  auto key = (dir.path() / "key.pem").string(), cert = (dir.path() / "cert.pem").string();
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                        key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";

  asio::io_context io;
  ssl::context context(ssl::context::tls_server);
  context.use_certificate_chain_file(cert);
  context.use_private_key_file(key, ssl::context::pem);
  // Port 0 lets the system pick a free one. The acceptor listens from here on, so a client that
  // connects before accept() runs waits in the queue.
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  auto port = acceptor.local_endpoint().port();
  std::thread server([&] {
    ssl::stream<tcp::socket> stream(io, context);
    boost::system::error_code ec;
    acceptor.accept(stream.next_layer(), ec);
    if (!ec) stream.handshake(ssl::stream_base::server, ec);  // fails: the client hangs up
  });

  PageClient page{std::make_shared<Engine>()};
  auto refused = page.fetch_and_send(get("https://127.0.0.1:" + std::to_string(port) + "/"));
  // Joined before the assertions: a failing ASSERT returns at once, and destroying a joinable
  // thread ends the process.
  server.join();
  ASSERT_EQ(refused.kind, Outcome::Kind::error);
  // An error alone could also be a failed connection; the text ties it to the certificate.
  EXPECT_NE(refused.error_text().find("SSL certificate problem"), std::string::npos) << refused.error_text();
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

}  // namespace
}  // namespace velmorine::http_fetch::testing
