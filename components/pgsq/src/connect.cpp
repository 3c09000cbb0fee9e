// Opening a connection: transport, SSL negotiation by mode, TLS, start-up,
// initial SQL. Any failure drops what was built; nothing is retried.
#include <pgsq/client.hpp>

#include <net/tcp.hpp>

namespace velmorine::pgsq {
namespace {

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

awaitable<Result<PgClient, PgsqError>> pgsq_connect_stream(PgsqConfig config, net::Stream transport) {
  net::Stream stream = std::move(transport);
  if (sends_ssl_request(config.ssl_mode)) {
    auto accepted = co_await negotiate_ssl(stream);
    if (!accepted) co_return fail(accepted.error());
    if (*accepted) {
      auto tls = co_await start_tls(config, std::move(stream));
      if (!tls) co_return fail(tls.error());
      stream = std::move(*tls);
    } else if (config.ssl_mode != PostgresTlsMode::Preferred) {
      co_return fail(PgsqError::tls("server does not support TLS", ""));
    }
  }

  PgClient client(std::move(config), PgStream(std::move(stream)));
  if (auto s = co_await pgsq_startup(client.stream(), client.config()); !s) co_return fail(s.error());
  if (client.config().initial) {
    auto r = co_await execute_simple_query(client, *client.config().initial);
    if (!r) co_return fail(r.error());
  }
  co_return std::move(client);
}

awaitable<Result<PgClient, PgsqError>> pgsq_connect(PgsqConfig config) {
  net::Stream transport;
  if (config.proxy) {
    auto tunnel = co_await (*config.proxy)(config.host, config.port);
    if (!tunnel) co_return fail(PgsqError::proxy(tunnel.error()));
    transport = std::move(*tunnel);
  } else {
    auto tcp = co_await net::tcp_connect(config.host, config.port);
    if (!tcp) co_return fail(PgsqError::io_error(tcp.error().code, tcp.error().text));
    transport = std::move(*tcp);
  }
  co_return co_await pgsq_connect_stream(std::move(config), std::move(transport));
}

}  // namespace velmorine::pgsq
