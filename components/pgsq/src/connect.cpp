// Opening a connection: transport, SSL negotiation by mode, TLS, start-up,
// initial SQL. Any failure drops what was built; nothing is retried.
//
// Each step but the initial SQL races the configured limit: the server
// chooses how long it stays silent, and a connect must not wait on it for as
// long as the socket lives. The steps run on a strand of their own, so the
// limit's cancellation never races the step it cancels.
#include <pgsq/client.hpp>

#include <net/tcp.hpp>

#include <array>
#include <chrono>
#include <optional>

namespace velmorine::pgsq {
namespace {

using namespace asio::experimental::awaitable_operators;

PgsqError step_timed_out(const char* step, std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  const std::string shown = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return PgsqError::io_error(std::make_error_code(std::errc::timed_out),
                             std::string("the server did not complete the ") + step + " within " + shown,
                             runtime::FailureCause::Timeout);
}

// The step, or a time-out once `limit` passes first; the step is cancelled
// (its pending read or write aborted) before this returns.
template <class T>
awaitable<Result<T, PgsqError>> within_limit(awaitable<Result<T, PgsqError>> step, std::chrono::milliseconds limit,
                                             const char* name) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(limit);
  auto wait = timer.async_wait(asio::use_awaitable);
  auto raced = co_await (std::move(step) || std::move(wait));
  if (raced.index() == 1) co_return fail(step_timed_out(name, limit));
  co_return std::move(std::get<0>(raced));
}

awaitable<Result<net::Stream, PgsqError>> open_tcp(std::string host, std::uint16_t port,
                                                   std::shared_ptr<runtime::AbortSignal> abort) {
  auto tcp = co_await net::tcp_connect(std::move(host), port, std::move(abort));
  if (!tcp) co_return fail(PgsqError::io_error(tcp.error().code, tcp.error().text, tcp.error().cause()));
  co_return std::move(*tcp);
}

// What a connection ended by its owner's abort signal answers.
PgsqError aborted() {
  return PgsqError::io_error(std::make_error_code(std::errc::connection_aborted),
                             std::make_error_code(std::errc::connection_aborted).message(),
                             runtime::FailureCause::Network);
}

// The transport joins the connection's abort signal; ended at once when it
// fired while the transport was being opened.
void watch_abort(const PgsqConfig& config, net::Stream& transport) {
  if (!config.abort) return;
  if (auto end = transport.ender()) config.abort->watch(std::move(end));
}

bool sends_ssl_request(PostgresTlsMode mode) {
  return mode != PostgresTlsMode::Disabled && mode != PostgresTlsMode::Allow;
}

awaitable<Result<net::Stream, PgsqError>> start_tls(const PgsqConfig& config, net::Stream transport) {
  net::TlsOptions options;
  options.server_name = config.host;
  options.verify_certificate =
      config.ssl_mode == PostgresTlsMode::VerifyCa || config.ssl_mode == PostgresTlsMode::VerifyFull;
  options.verify_host_name = config.ssl_mode == PostgresTlsMode::VerifyFull;
  // The extra root only matters where chains are verified; the identity is
  // presented in every mode that reaches TLS.
  if (options.verify_certificate) options.root_certificate = config.root_certificate;
  options.identity = config.identity;
  auto tls = co_await net::tls_connect(std::move(transport), std::move(options));
  if (!tls) {
    const char* context =
        tls.error().stage == net::TlsConnectError::Stage::BuildConnector ? "connector build failed" : "connect failed";
    co_return fail(PgsqError::tls(context, tls.error().text));
  }
  co_return std::move(*tls);
}

}  // namespace

awaitable<Result<bool, PgsqError>> negotiate_ssl(net::Stream& transport) {
  std::vector<std::uint8_t> request;
  encode_ssl_request(request);
  if (auto w = co_await write_all_unbuffered(transport, request); !w) co_return fail(w.error());
  std::uint8_t answer = 0;
  if (auto r = co_await read_exact_unbuffered(transport, &answer, 1); !r) co_return fail(r.error());
  if (answer == 'S') co_return true;
  if (answer == 'N') co_return false;
  std::string shown = answer >= 0x20 && answer < 0x7F ? std::string(1, static_cast<char>(answer))
                                                      : "0x" + std::to_string(answer);
  co_return fail(PgsqError::tls("unexpected answer to the SSL request: '" + shown + "'"));
}

namespace {

awaitable<Result<net::Stream, PgsqError>> secure(const PgsqConfig& config, net::Stream transport) {
  net::Stream stream = std::move(transport);
  if (!sends_ssl_request(config.ssl_mode)) co_return std::move(stream);
  auto accepted = co_await negotiate_ssl(stream);
  if (!accepted) co_return fail(accepted.error());
  if (*accepted) co_return co_await start_tls(config, std::move(stream));
  if (config.ssl_mode != PostgresTlsMode::Preferred) co_return fail(PgsqError::tls("server does not support TLS", ""));
  co_return std::move(stream);
}

awaitable<Result<PgClient, PgsqError>> connect_steps(PgsqConfig config, net::Stream transport) {
  const auto limit = config.connect_step_limit;
  if (config.abort && config.abort->fired()) co_return fail(aborted());
  if (!transport) {
    if (config.proxy) {
      auto tunnel = co_await (*config.proxy)(config.host, config.port);
      if (!tunnel) co_return fail(PgsqError::proxy(tunnel.error()));
      transport = std::move(*tunnel);
    } else {
      auto tcp = co_await within_limit(open_tcp(config.host, config.port, config.abort), limit, "TCP connect");
      if (!tcp) co_return fail(tcp.error());
      transport = std::move(*tcp);
    }
  }
  watch_abort(config, transport);
  auto secured = co_await within_limit(secure(config, std::move(transport)), limit, "TLS negotiation");
  if (!secured) co_return fail(secured.error());

  PgClient client(std::move(config), PgStream(std::move(*secured)));
  auto startup = co_await within_limit(pgsq_startup(client.stream(), client.config()), limit,
                                       "start-up and authentication");
  if (!startup) co_return fail(startup.error());
  if (client.config().initial) {
    auto r = co_await execute_simple_query(client, *client.config().initial);
    if (!r) co_return fail(r.error());
  }
  co_return std::move(client);
}

// co_spawn hands its result through a default-constructed value, which a
// client is not.
awaitable<std::optional<Result<PgClient, PgsqError>>> connect_steps_optional(PgsqConfig config, net::Stream transport) {
  co_return co_await connect_steps(std::move(config), std::move(transport));
}

awaitable<Result<PgClient, PgsqError>> connect_on_strand(PgsqConfig config, net::Stream transport) {
  auto ex = co_await asio::this_coro::executor;
  auto strand = asio::make_strand(ex);
  auto steps = connect_steps_optional(std::move(config), std::move(transport));
  auto done = co_await asio::co_spawn(strand, std::move(steps), asio::use_awaitable);
  co_return std::move(*done);
}

awaitable<Result<void, PgsqError>> cancel_steps(PgsqConfig config, BackendKeyData key) {
  if (config.abort && config.abort->fired()) co_return fail(aborted());
  net::Stream transport;
  if (config.proxy) {
    auto tunnel = co_await (*config.proxy)(config.host, config.port);
    if (!tunnel) co_return fail(PgsqError::proxy(tunnel.error()));
    transport = std::move(*tunnel);
  } else {
    auto tcp = co_await within_limit(open_tcp(config.host, config.port, config.abort), config.connect_step_limit,
                                     "TCP connect");
    if (!tcp) co_return fail(tcp.error());
    transport = std::move(*tcp);
  }
  watch_abort(config, transport);
  // Length 16, the cancel request code 1234.5678, the backend's process id
  // and secret key, all big-endian.
  std::array<std::uint8_t, 16> request{};
  const std::uint32_t words[4] = {16u, 80877102u, static_cast<std::uint32_t>(key.process_id),
                                  static_cast<std::uint32_t>(key.secret_key)};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) request[w * 4 + b] = static_cast<std::uint8_t>(words[w] >> (24 - 8 * b));
  auto written =
      co_await within_limit(write_all_unbuffered(transport, request), config.connect_step_limit, "cancel request");
  if (!written) co_return fail(written.error());
  (void)co_await transport.shutdown();
  co_return Result<void, PgsqError>{};
}

awaitable<std::optional<Result<void, PgsqError>>> cancel_steps_optional(PgsqConfig config, BackendKeyData key) {
  co_return co_await cancel_steps(std::move(config), key);
}

}  // namespace

awaitable<Result<void, PgsqError>> pgsq_cancel_request(PgsqConfig config, BackendKeyData key) {
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto done = co_await asio::co_spawn(strand, cancel_steps_optional(std::move(config), key), asio::use_awaitable);
  co_return std::move(*done);
}

awaitable<Result<PgClient, PgsqError>> pgsq_connect_stream(PgsqConfig config, net::Stream transport) {
  return connect_on_strand(std::move(config), std::move(transport));
}

awaitable<Result<PgClient, PgsqError>> pgsq_connect(PgsqConfig config) {
  return connect_on_strand(std::move(config), net::Stream());
}

}  // namespace velmorine::pgsq
