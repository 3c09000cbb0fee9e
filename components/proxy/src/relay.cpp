#include "relay.hpp"

#include <cstdint>
#include <vector>

namespace velmorine::proxy::detail {
namespace {

using namespace asio::experimental::awaitable_operators;
// As much as one tunnel read hands over at once (the link fills the whole
// buffer from what the socket holds), so a bulk transfer moves in large steps.
constexpr std::size_t kRelayBuffer = 1 << 16;

// One direction: copy until the source ends, then end the sink's sending side.
// The first failure closes both sides, which ends the other direction too.
awaitable<void> copy_one_way(net::Stream* from, net::Stream* to) {
  std::vector<std::uint8_t> buffer(kRelayBuffer);
  for (;;) {
    auto n = co_await from->read_some(asio::buffer(buffer));
    if (!n) {
      if (n.error() == asio::error::eof) {
        auto done = co_await to->shutdown();
        if (!done) break;
        co_return;
      }
      break;
    }
    std::size_t sent = 0;
    while (sent < *n) {
      auto w = co_await to->write_some(asio::buffer(buffer.data() + sent, *n - sent));
      if (!w || *w == 0) goto failed;
      sent += *w;
    }
  }
failed:
  from->close();
  to->close();
}

class LocalStream final : public net::StreamImpl {
 public:
  explicit LocalStream(asio::local::stream_protocol::socket socket) : socket_(std::move(socket)) {}

  asio::any_io_executor get_executor() override { return socket_.get_executor(); }
  void async_read_some(asio::mutable_buffer buffer, net::ReadHandler handler) override {
    socket_.async_read_some(buffer, std::move(handler));
  }
  void async_write_some(asio::const_buffer buffer, net::WriteHandler handler) override {
    socket_.async_write_some(buffer, std::move(handler));
  }
  void async_shutdown(net::ShutdownHandler handler) override {
    boost::system::error_code ec;
    socket_.shutdown(asio::local::stream_protocol::socket::shutdown_send, ec);
    asio::post(socket_.get_executor(), [h = std::move(handler), ec]() mutable { std::move(h)(ec); });
  }
  void close() override {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

 private:
  asio::local::stream_protocol::socket socket_;
};

}  // namespace

awaitable<void> relay(net::Stream a, net::Stream b) {
  co_await (copy_one_way(&a, &b) && copy_one_way(&b, &a));
}

net::Stream local_stream(asio::local::stream_protocol::socket socket) {
  return net::Stream(std::make_unique<LocalStream>(std::move(socket)));
}

}  // namespace velmorine::proxy::detail
