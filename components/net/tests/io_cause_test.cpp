// How socket failures are classified: connecting, and on an open stream.
#include <net/io_cause.hpp>
#include <net/tcp.hpp>

#include <runtime/runtime.hpp>

#include <boost/asio/ssl/error.hpp>
#include <gtest/gtest.h>

#include "support/run.hpp"

#include <optional>

using namespace velmorine;
using runtime::FailureCause;
using runtime::failure_cause_name;

using net::tests::rt;
using net::tests::run;

namespace {

// Connects to a listener that accepts and closes at once, then reads.
awaitable<boost::system::error_code> read_after_peer_closed() {
  auto ex = co_await asio::this_coro::executor;
  asio::ip::tcp::acceptor acceptor(ex, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  auto stream = co_await net::tcp_connect("127.0.0.1", acceptor.local_endpoint().port());
  if (!stream) co_return asio::error::not_found;
  { auto accepted = co_await acceptor.async_accept(asio::use_awaitable); }
  char byte;
  auto r = co_await stream->read_some(asio::buffer(&byte, 1));
  co_return r ? boost::system::error_code{} : r.error();
}

}  // namespace

TEST(IoCause, ConnectFailuresAreTheNetworks) {
  const char* hosts[] = {"127.0.0.1", "no-such-host.invalid"};
  for (const char* host : hosts) {
    auto connected = run(net::tcp_connect(host, 1));
    ASSERT_FALSE(connected) << host;
    EXPECT_EQ(connected.error().cause(), FailureCause::Network) << host << ": " << connected.error().message();
  }
}

TEST(IoCause, StreamFailures) {
  struct Case {
    boost::system::error_code ec;
    FailureCause cause;
  };
  const Case cases[] = {
      {asio::error::eof, FailureCause::LostConnection},
      {asio::ssl::error::stream_truncated, FailureCause::LostConnection},
      {asio::error::connection_reset, FailureCause::LostConnection},
      {asio::error::broken_pipe, FailureCause::LostConnection},
      {asio::error::timed_out, FailureCause::Timeout},
      {asio::error::connection_refused, FailureCause::Network},
      {asio::error::host_unreachable, FailureCause::Network},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_cause_name(net::stream_failure_cause(c.ec)), failure_cause_name(c.cause)) << c.ec.message();
  }
}

TEST(IoCause, APeerThatClosesIsALostConnection) {
  const auto ec = run(read_after_peer_closed());
  ASSERT_TRUE(ec);
  EXPECT_EQ(failure_cause_name(net::stream_failure_cause(ec)), "LostConnection") << ec.message();
}
