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

// Brings a connection from its settings to a client ready for requests. The stream, direct or
// through SSH, moves into the handshake, which gives the client, and the initial SQL runs on that
// client last. The first stage to fail ends the connect with its error. Errors of the protocol
// client keep their text and gain a cause that sorts them for the caller.
awaitable<Result<net::Stream, DatabaseError>> open_tcp(std::string host, std::uint16_t port,
                                                       std::chrono::milliseconds limit,
                                                       std::shared_ptr<runtime::AbortSignal> abort) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(limit);
  // The first to finish cancels the other, and index 1 is the timer. A refused connect also wins
  // the race, because its failure is a value and not an exception, hence the second check below.
  auto raced = co_await (net::tcp_connect(std::move(host), port, std::move(abort)) || timer.async_wait(asio::use_awaitable));
  if (raced.index() == 1) co_return fail(DatabaseError::io("connection timed out", runtime::FailureCause::Timeout));
  auto stream = std::move(std::get<0>(raced));
  if (!stream) co_return fail(DatabaseError::io(stream.error().message(), stream.error().cause()));
  co_return std::move(*stream);
}

awaitable<Result<net::Stream, DatabaseError>> open_korvanta_stream(std::string host, std::uint16_t port,
                                                                   std::optional<connection_config::ProxyConfig> proxy,
                                                                   std::chrono::milliseconds limit,
                                                                   std::shared_ptr<runtime::AbortSignal> abort) {
  if (!proxy) co_return co_await open_tcp(std::move(host), port, limit, std::move(abort));
  auto ssh = std::get<connection_config::SshProxyConfig>(std::move(*proxy));
  auto stream = co_await proxy::open_tunnel_stream(std::move(ssh), std::move(host), port);
  if (!stream) co_return fail(DatabaseError::of_client(stream.error()));
  co_return std::move(*stream);
}

// What the client's failure says about the server and the connection to it.
runtime::FailureCause korvanta_cause(const KorvantaError& e) {
  using k::IoKind;
  using runtime::FailureCause;
  // Neither switch has a default, so a compiler can warn when a kind is added; the returns after
  // them cover values outside the enumerations.
  switch (e.kind) {
    case k::KorvantaErrorKind::Io:
      switch (e.io) {
        // No connection came about, unlike the next group, where a stream ended or took no more
        // bytes.
        case IoKind::ConnectionRefused:
        case IoKind::HostUnreachable:
        case IoKind::NetworkUnreachable: return FailureCause::Network;
        case IoKind::UnexpectedEof:
        case IoKind::ConnectionReset:
        case IoKind::ConnectionAborted:
        case IoKind::BrokenPipe:
        case IoKind::WriteZero: return FailureCause::LostConnection;
        case IoKind::TimedOut: return FailureCause::Timeout;
        case IoKind::OutOfMemory:
        case IoKind::Other: return FailureCause::Unclassified;
      }
      return FailureCause::Unclassified;
    // The server understood the request and said no, as with "no such table".
    case k::KorvantaErrorKind::Response: return FailureCause::ServerRefusal;
    // What arrived could not be used. `OnlyUtf8Text` belongs here although the cell conversion
    // raises it after the exchange has ended.
    case k::KorvantaErrorKind::Utf8:
    case k::KorvantaErrorKind::Varint:
    case k::KorvantaErrorKind::UnknownStatus:
    case k::KorvantaErrorKind::UnknownCommand:
    case k::KorvantaErrorKind::UnknownValue:
    case k::KorvantaErrorKind::InvalidQueryValuesLength:
    case k::KorvantaErrorKind::UnsupportedVersion:
    case k::KorvantaErrorKind::OnlyUtf8Text: return FailureCause::Protocol;
    // The key derivation and the runtime are ours, not the server's.
    case k::KorvantaErrorKind::AsyncRuntime:
    case k::KorvantaErrorKind::InvalidArgon2Params:
    case k::KorvantaErrorKind::Argon2: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

}  // namespace

DatabaseError korvanta_error(const KorvantaError& e) { return DatabaseError::engine(e.message(), korvanta_cause(e)); }

// Opening, testing and both ways of reconnecting come through here, so each new client has run the
// initial SQL. The settings are taken by value because a reconnection needs the stored ones again;
// `c` refers to this coroutine's own copy.
awaitable<Result<KorvantaClient, DatabaseError>> korvanta_connect(KorvantaSettings settings) {
  const auto& c = settings.config;
  std::string host = c.host ? *c.host : std::string("localhost");
  const std::uint16_t port = c.port ? *c.port : korvanta_default_port;
  const auto aborted = std::make_error_code(std::errc::connection_aborted);
  // Checked before any transport is opened, so a reconnection after the abort fails without
  // touching the network.
  if (settings.abort && settings.abort->fired())
    co_return fail(DatabaseError::io(aborted.message(), runtime::FailureCause::Network));
  auto transport = co_await open_korvanta_stream(std::move(host), port, c.proxy, settings.limits.connect, settings.abort);
  if (!transport) co_return fail(std::move(transport.error()));
  // Registered before the stream moves into the handshake, so an abort can end it while the
  // handshake still waits.
  if (settings.abort) {
    if (auto end = transport->ender()) settings.abort->watch(std::move(end));
  }

  k::HandshakeOptions options;
  options.path = c.path;
  options.open_flags = c.readonly ? k::open_flags_readonly : k::open_flags_readwrite;
  options.password = c.password;
  options.bounds = settings.bounds;
  options.blocking_pool = settings.blocking_pool;
  options.wait_limit = settings.limits.connect;
  auto client = co_await k::korvanta_handshake(std::move(*transport), std::move(options));
  if (!client) co_return fail(korvanta_error(client.error()));
  // The handshake waited under the connect limit, 30 s by default; the initial SQL is already a
  // request, so the reply limit, 300 s by default, has to be set before it runs.
  client->wait_limit = settings.limits.reply;
  if (c.initial) {
    auto ran = co_await k::korvanta_client_execute(*client, *c.initial);
    // The client is dropped with the failed connect, so no caller gets one whose initial SQL did
    // not run.
    if (!ran) co_return fail(korvanta_error(ran.error()));
  }
  co_return std::move(*client);
}

}  // namespace velmorine::engines::korvanta
