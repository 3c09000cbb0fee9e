// Opening a Korvanta connection: the transport (TCP with no delay, or a new
// SSH session and channel), the handshake, and the initial SQL.
#include <engines/korvanta/korvanta.hpp>

#include <korvanta/handshake.hpp>
#include <korvanta/operations.hpp>
#include <net/tcp.hpp>
#include <proxy/tunnel.hpp>

namespace velmorine::engines::korvanta {

namespace k = velmorine::korvanta;
using namespace asio::experimental::awaitable_operators;

namespace {

awaitable<Result<net::Stream, DatabaseError>> open_tcp(std::string host, std::uint16_t port,
                                                       std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(limit);
  auto raced = co_await (net::tcp_connect(std::move(host), port) || timer.async_wait(asio::use_awaitable));
  if (raced.index() == 1) co_return fail(DatabaseError::io("connection timed out"));
  auto stream = std::move(std::get<0>(raced));
  if (!stream) co_return fail(DatabaseError::io(stream.error().message()));
  co_return std::move(*stream);
}

awaitable<Result<net::Stream, DatabaseError>> open_korvanta_stream(std::string host, std::uint16_t port,
                                                                   std::optional<connection_config::ProxyConfig> proxy,
                                                                   std::chrono::milliseconds limit) {
  if (!proxy) co_return co_await open_tcp(std::move(host), port, limit);
  auto ssh = std::get<connection_config::SshProxyConfig>(std::move(*proxy));
  auto stream = co_await proxy::open_tunnel_stream(std::move(ssh), std::move(host), port);
  if (!stream) co_return fail(DatabaseError::engine(stream.error().message()));
  co_return std::move(*stream);
}

}  // namespace

DatabaseError korvanta_error(const KorvantaError& e) { return DatabaseError::engine(e.message()); }

awaitable<Result<KorvantaClient, DatabaseError>> korvanta_connect(KorvantaSettings settings) {
  const auto& c = settings.config;
  std::string host = c.host ? *c.host : std::string("localhost");
  const std::uint16_t port = c.port ? *c.port : korvanta_default_port;
  auto transport = co_await open_korvanta_stream(std::move(host), port, c.proxy, settings.limits.connect);
  if (!transport) co_return fail(std::move(transport.error()));

  k::HandshakeOptions options;
  options.path = c.path;
  options.open_flags = c.readonly ? k::open_flags_readonly : k::open_flags_readwrite;
  options.password = c.password;
  options.bounds = settings.bounds;
  options.blocking_pool = settings.blocking_pool;
  options.wait_limit = settings.limits.connect;
  auto client = co_await k::korvanta_handshake(std::move(*transport), std::move(options));
  if (!client) co_return fail(korvanta_error(client.error()));
  client->wait_limit = settings.limits.reply;
  if (c.initial) {
    auto ran = co_await k::korvanta_client_execute(*client, *c.initial);
    if (!ran) co_return fail(korvanta_error(ran.error()));
  }
  co_return std::move(*client);
}

}  // namespace velmorine::engines::korvanta
