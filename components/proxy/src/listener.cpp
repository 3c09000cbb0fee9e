#include "relay.hpp"

#include <proxy/listener.hpp>
#include <proxy/tunnel.hpp>

#include <net/loopback_peer.hpp>
#include <net/tcp.hpp>

#include <unistd.h>

#include <optional>

namespace velmorine::proxy {

struct TunnelStop::State {
  explicit State(asio::ip::tcp::acceptor a) : acceptor(std::move(a)) {}
  asio::ip::tcp::acceptor acceptor;
};

TunnelStop& TunnelStop::operator=(TunnelStop&& other) noexcept {
  if (this != &other) {
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

void TunnelStop::stop() {
  if (!state_) return;
  auto state = std::move(state_);
  // Closing on the acceptor's own executor ends the pending accept.
  asio::post(state->acceptor.get_executor(), [state] {
    boost::system::error_code ignored;
    state->acceptor.close(ignored);
  });
}

namespace {

awaitable<void> forward_connection(asio::ip::tcp::socket socket, TunnelTarget target) {
  boost::system::error_code ec;
  auto peer = socket.remote_endpoint(ec);
  if (ec) co_return;
  // Loopback is open to every user of the machine, and this port reaches the
  // database with our user's SSH login: another user's connection (or one
  // whose user cannot be found) is closed before any byte of it is read.
  auto here = socket.local_endpoint(ec);
  if (ec || net::loopback_peer_uid(here, peer) != std::optional<uid_t>(::getuid())) co_return;
  auto channel = co_await ssh_connect(std::move(target.ssh), std::move(target.host), target.port,
                                      peer.address().to_string(), peer.port());
  if (!channel) co_return;  // the local client sees its connection closed
  // The connection runs on a strand of its own, and the local socket is moved
  // onto it from the acceptor's (its completions and its shutdown then come
  // back here): the relay writes to the local client while the channel's
  // strand takes in the next chunk on another thread. Small writes of a
  // request/response protocol go out at once rather than waiting for the
  // previous one's acknowledgement.
  socket.set_option(asio::ip::tcp::no_delay(true), ec);
  auto fd = socket.release(ec);
  if (ec) co_return;
  asio::ip::tcp::socket local(co_await asio::this_coro::executor);
  local.assign(peer.protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    co_return;
  }
  co_await detail::relay(net::tcp_stream(std::move(local)), std::move(*channel));
}

awaitable<void> accept_forward_connections(std::shared_ptr<TunnelStop::State> state, TunnelTarget target,
                                           asio::any_io_executor workers) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto [ec, socket] = co_await state->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted || !state->acceptor.is_open()) co_return;
    if (ec) {
      // A failed accept is dropped; a short pause keeps a lasting failure
      // (no descriptors left) from spinning.
      asio::steady_timer pause(ex, std::chrono::milliseconds(50));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    // Each connection on a strand of its own: no login or relay waits
    // behind another connection's.
    asio::co_spawn(asio::make_strand(workers), forward_connection(std::move(socket), target), asio::detached);
  }
}

}  // namespace

awaitable<Result<std::pair<asio::ip::tcp::endpoint, TunnelStop>, ProxyError>> bind_tunnel_listener(TunnelTarget target) {
  auto probe = co_await ssh_connect(target.ssh, target.host, target.port, "127.0.0.1", 0);
  if (!probe) co_return fail(std::move(probe.error()));
  probe->close();

  auto ex = co_await asio::this_coro::executor;
  auto strand = asio::make_strand(ex);
  asio::ip::tcp::acceptor acceptor(strand);
  boost::system::error_code ec;
  asio::ip::tcp::endpoint where(asio::ip::make_address_v4("127.0.0.1"), 0);
  acceptor.open(where.protocol(), ec);
  if (!ec) acceptor.bind(where, ec);
  if (!ec) acceptor.listen(1024, ec);
  if (ec) co_return fail(ProxyError::io(os_error_text(ec.value())));
  auto local = acceptor.local_endpoint(ec);
  if (ec) co_return fail(ProxyError::io(os_error_text(ec.value())));
  auto state = std::make_shared<TunnelStop::State>(std::move(acceptor));
  asio::co_spawn(strand, accept_forward_connections(state, std::move(target), ex), asio::detached);
  co_return std::make_pair(local, TunnelStop(std::move(state)));
}

}  // namespace velmorine::proxy
