// The type-erased stream over TCP and TLS, and certificate parsing.
#include <net/tcp.hpp>
#include <net/tls.hpp>

#include <runtime/runtime.hpp>

#include <gtest/gtest.h>

#include "support/run.hpp"

#include <chrono>
#include <optional>
#include <vector>

using namespace velmorine;
using namespace velmorine::net;

using net::tests::rt;
using net::tests::run;

namespace {

awaitable<void> echo_once(std::shared_ptr<asio::ip::tcp::acceptor> acceptor) {
  auto socket = co_await acceptor->async_accept(asio::use_awaitable);
  char buf[64];
  std::size_t n = co_await socket.async_read_some(asio::buffer(buf), asio::use_awaitable);
  co_await asio::async_write(socket, asio::buffer(buf, n), asio::use_awaitable);
}

awaitable<std::string> round_trip(std::uint16_t port) {
  auto stream = co_await tcp_connect("127.0.0.1", port);
  if (!stream) co_return "connect: " + stream.error().message();
  std::string hello = "hello";
  auto w = co_await stream->write_some(asio::buffer(hello));
  if (!w) co_return "write failed";
  char buf[16];
  auto r = co_await stream->read_some(asio::buffer(buf));
  if (!r) co_return "read failed";
  co_return std::string(buf, *r);
}

// Echoes each of `delays.size()` messages after its delay.
awaitable<void> echo_after(std::shared_ptr<asio::ip::tcp::acceptor> acceptor, std::vector<int> delays) {
  auto socket = co_await acceptor->async_accept(asio::use_awaitable);
  for (int ms : delays) {
    char buf[64];
    std::size_t n = co_await socket.async_read_some(asio::buffer(buf), asio::use_awaitable);
    asio::steady_timer pause(socket.get_executor(), std::chrono::milliseconds(ms));
    co_await pause.async_wait(asio::use_awaitable);
    co_await asio::async_write(socket, asio::buffer(buf, n), asio::use_awaitable);
  }
}

// Each message written and its echo read back, concatenated.
awaitable<std::string> exchanges(std::uint16_t port, int count) {
  auto stream = co_await tcp_connect("127.0.0.1", port);
  if (!stream) co_return "connect: " + stream.error().message();
  std::string seen;
  for (int i = 0; i < count; ++i) {
    const std::string message = "m" + std::to_string(i);
    if (!co_await stream->write_some(asio::buffer(message))) co_return seen + " write failed";
    char buf[16];
    auto r = co_await stream->read_some(asio::buffer(buf));
    if (!r) co_return seen + " read failed";
    seen.append(buf, *r).append(" ");
  }
  co_return seen;
}

}  // namespace

TEST(Net, AddressText) {
  EXPECT_EQ(address_text("localhost", 5432), "localhost:5432");
  EXPECT_EQ(address_text("::1", 5432), "[::1]:5432");
  EXPECT_EQ(address_text("[::1]", 5432), "[::1]:5432");
  EXPECT_EQ(address_text("10.0.0.1", 1), "10.0.0.1:1");
}

TEST(Net, TcpStreamRoundTrip) {
  auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(
      rt().executor(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  auto port = acceptor->local_endpoint().port();
  auto server = asio::co_spawn(rt().executor(), echo_once(acceptor), asio::use_future);
  EXPECT_EQ(run(round_trip(port)), "hello");
  server.wait();
}

// The first read after a write watches briefly for a quick answer; answers
// slower than that, quick ones after slow ones and the reverse all arrive.
TEST(Net, AnswersQuickAndSlowArriveAfterTheirWrites) {
  const std::vector<int> delays = {0, 0, 20, 0, 0, 15, 15, 0};
  auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(
      rt().executor(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  auto port = acceptor->local_endpoint().port();
  auto server = asio::co_spawn(rt().executor(), echo_after(acceptor, delays), asio::use_future);
  EXPECT_EQ(run(exchanges(port, static_cast<int>(delays.size()))), "m0 m1 m2 m3 m4 m5 m6 m7 ");
  server.wait();
}

TEST(Net, ConnectFailures) {
  auto refused = run(tcp_connect("127.0.0.1", 1));
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().text.empty());
  auto unknown = run(tcp_connect("no-such-host.invalid", 5432));
  ASSERT_FALSE(unknown);
}

TEST(Net, CertificateTextsAreChecked) {
  EXPECT_FALSE(parse_root_certificate_pem("not a certificate"));
  EXPECT_FALSE(parse_root_certificate_pem(""));
  auto no_cert = parse_client_identity_pem("", "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n");
  ASSERT_FALSE(no_cert);
  EXPECT_EQ(no_cert.error().text, "no certificate found in the certificate text");
}

namespace {

// Reads `stream` to its end one byte at a time, counting the bytes, while a
// task on the same single worker counts how often it got to run.
struct ByteByByte {
  std::size_t bytes = 0;
  bool in_order = true;
  int other_turns = 0;
};

awaitable<void> tick(bool* stop, int* turns) {
  auto ex = co_await asio::this_coro::executor;
  while (!*stop) {
    ++*turns;
    co_await asio::post(ex, asio::use_awaitable);
  }
}

awaitable<ByteByByte> read_byte_by_byte(Stream stream) {
  ByteByByte out;
  bool stop = false;
  asio::co_spawn(co_await asio::this_coro::executor, tick(&stop, &out.other_turns), asio::detached);
  for (;;) {
    unsigned char byte;
    auto r = co_await stream.read_some(asio::buffer(&byte, 1));
    if (!r) break;  // the end
    if (byte != static_cast<unsigned char>(out.bytes % 251)) out.in_order = false;
    ++out.bytes;
  }
  stop = true;
  co_return out;
}

}  // namespace

TEST(Net, BytesAlreadyArrivedAreReadAtOnceAndOtherTasksStillGetTheirTurn) {
  runtime::Runtime one(1, 1);
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  asio::ip::tcp::socket client(one.executor());
  client.connect(acceptor.local_endpoint());
  asio::ip::tcp::socket server = acceptor.accept();
  // Everything is in the client's receive queue before the first read.
  constexpr std::size_t kBytes = 64 * 1024;
  std::vector<unsigned char> payload(kBytes);
  for (std::size_t i = 0; i < kBytes; ++i) payload[i] = static_cast<unsigned char>(i % 251);
  asio::write(server, asio::buffer(payload));
  server.shutdown(asio::ip::tcp::socket::shutdown_send);

  auto result = asio::co_spawn(one.executor(), read_byte_by_byte(tcp_stream(std::move(client))), asio::use_future);
  ByteByByte got = result.get();
  EXPECT_EQ(got.bytes, kBytes);
  EXPECT_TRUE(got.in_order);
  // Reads that complete at once still let the worker's other tasks run
  // between every few of them, rather than only once the data runs out.
  EXPECT_GT(got.other_turns, static_cast<int>(kBytes / 64));
}
