// The PostgreSQL client configuration of each kind of the family.
#include <database/application_name.hpp>
#include <engines/postgres/postgres.hpp>
#include <proxy/tunnel.hpp>

namespace velmorine::engines::postgres {

namespace {

using connection_config::PostgresTlsConfig;

// Each connection (and each reconnection) of the client gets an SSH session of
// its own; the tunnel's text reaches the page unchanged.
awaitable<Result<net::Stream, std::string>> open_pgsq_tunnel(connection_config::SshProxyConfig ssh, std::string host,
                                                             std::uint16_t port) {
  // The error leaves as plain text because the opener's error type is a string, so the error
  // object's other details end here.
  auto stream = co_await proxy::open_tunnel_stream(std::move(ssh), std::move(host), port);
  if (!stream) co_return fail(stream.error().message());
  co_return std::move(*stream);
}

// Maps the record's mode to the client's mode of the same name, case by case, so neither enum
// depends on the numeric values of the other. The switch has no default, which lets a compiler
// warn when an enumerator is added without a case.
pgsq::PostgresTlsMode tls_mode(connection_config::PostgresTlsMode mode) {
  using M = connection_config::PostgresTlsMode;
  switch (mode) {
    case M::Disabled: return pgsq::PostgresTlsMode::Disabled;
    case M::Allow: return pgsq::PostgresTlsMode::Allow;
    case M::Preferred: return pgsq::PostgresTlsMode::Preferred;
    case M::Required: return pgsq::PostgresTlsMode::Required;
    case M::VerifyCa: return pgsq::PostgresTlsMode::VerifyCa;
    case M::VerifyFull: return pgsq::PostgresTlsMode::VerifyFull;
  }
  // Reached only by a value that matches none of the cases, such as an integer cast to the enum.
  return pgsq::PostgresTlsMode::Preferred;
}

// The settings every kind fills alike.
Result<pgsq::PgsqConfig, DatabaseError> common_config(std::optional<std::string> host, std::uint16_t port,
                                                      std::string user, std::string password,
                                                      PostgresTlsConfig tls,
                                                      const std::optional<connection_config::ProxyConfig>& proxy) {
  // Whatever is not assigned below keeps the client's default, so the callers must set the
  // database and the initial statement themselves.
  pgsq::PgsqConfig c = pgsq::pgsq_config_default();
  if (proxy) {
    auto ssh = std::get<connection_config::SshProxyConfig>(*proxy);
    // The opener owns a copy of the SSH settings, because the configuration outlives the record
    // they came from. Each call passes on a fresh copy, so the opener can be used again for a
    // reconnection.
    c.proxy = [ssh](std::string target_host, std::uint16_t target_port) {
      return open_pgsq_tunnel(ssh, std::move(target_host), target_port);
    };
  }
  // Only an absent host becomes localhost; a host that is present but empty is passed on as it is.
  c.host = host ? std::move(*host) : std::string("localhost");
  c.port = port;
  c.user = std::move(user);
  c.password = std::move(password);
  c.application_name = std::string(database::application_name);
  c.ssl_mode = tls_mode(tls.mode);
  auto& material = tls.config;
  // A client identity needs both halves. A certificate without its key, or a key without its
  // certificate, is skipped without an error.
  if (material.cert && material.key) {
    auto identity = pgsq::client_identity_pem(*material.cert, *material.key);
    if (!identity) return fail(pgsq_error(identity.error()));
    c.identity = std::move(*identity);
  }
  // The root certificate is read whatever the TLS mode is, so a malformed one fails the
  // configuration even when TLS is disabled.
  if (material.ca) {
    auto root = pgsq::add_root_certificate_pem(*material.ca);
    if (!root) return fail(pgsq_error(root.error()));
    c.root_certificate = std::move(*root);
  }
  return c;
}

}  // namespace

// Builds the whole client configuration of a record, not just its identity. The caller chooses the
// kind by passing its default port, which stands in only when the record has no port: a configured
// 0 stays 0.
Result<pgsq::PgsqConfig, DatabaseError> load_client_identity(connection_config::PostgresConfig record,
                                                             std::uint16_t default_port) {
  auto c = common_config(std::move(record.host), record.port.value_or(default_port), std::move(record.user),
                         std::move(record.password), std::move(record.tls), record.proxy);
  if (!c) return c;
  c->database = std::move(record.database);
  c->initial = std::move(record.initial);
  return c;
}

Result<pgsq::PgsqConfig, DatabaseError> questdb_client_config(connection_config::QuestDbConfig record) {
  auto c = common_config(std::move(record.host), record.port.value_or(questdb_default_port), std::move(record.user),
                         std::move(record.password), std::move(record.tls), record.proxy);
  if (!c) return c;
  // Both are emptied here, so QuestDB is sent neither a database nor an initial statement,
  // whatever the defaults hold.
  c->database.clear();
  c->initial.reset();
  return c;
}

DatabaseError pgsq_error(const pgsq::PgsqError& e) { return DatabaseError::of_client(e); }
DatabaseError pgsq_decode_error(const pgsq::PgsqDecodeError& e) { return DatabaseError::of_client(e); }

}  // namespace velmorine::engines::postgres
