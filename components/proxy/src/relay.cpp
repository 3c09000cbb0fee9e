#include "relay.hpp"

#include <cstdint>
#include <vector>

namespace velmorine::proxy::detail {
namespace {

using namespace asio::experimental::awaitable_operators;
// As much as one tunnel read hands over at once (the link fills the whole
// buffer from what the socket holds), so a bulk transfer moves in large steps.
constexpr std::size_t kRelayBuffer = 1 << 16;

// Writes the whole chunk; on a failure closes both sides at once, which also
// ends a read of the source that is still waiting.
awaitable<bool> write_all(net::Stream* from, net::Stream* to, const std::uint8_t* data, std::size_t size) {
  std::size_t sent = 0;
  while (sent < size) {
    auto w = co_await to->write_some(asio::buffer(data + sent, size - sent));
    if (!w || *w == 0) {
      from->close();
      to->close();
      co_return false;
    }
    sent += *w;
  }
  co_return true;
}

// One direction: copy until the source ends, then end the sink's sending side.
// The next chunk is read while the last one is written, so the two sides work
// at the same time (on the source's and the sink's own threads) rather than
// each waiting for the other. The first failure closes both sides, which ends
// the other direction too.
awaitable<void> copy_one_way(net::Stream* from, net::Stream* to) {
  std::vector<std::uint8_t> current(kRelayBuffer), next(kRelayBuffer);
  auto n = co_await from->read_some(asio::buffer(current));
  while (n) {
    auto [written, following] =
        co_await (write_all(from, to, current.data(), *n) && from->read_some(asio::buffer(next)));
    if (!written) co_return;
    n = std::move(following);
    current.swap(next);
  }
  if (n.error() == asio::error::eof) {
    auto done = co_await to->shutdown();
    if (done) co_return;
  }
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
