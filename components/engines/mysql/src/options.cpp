/*
 * Translates a connection record into the client library's options and opens nothing itself.
 * `open_connection` calls it first, then overwrites the host and port with those of the route and
 * adds the abort signal.
 */
#include <engines/mysql/mysql.hpp>

namespace velmorine::engines::mysql {

namespace my = velmorine::mysql;
using connection_config::MySqlTlsMode;

Result<my::MySqlOptions, DatabaseError> client_options(connection_config::MySqlConfig record,
                                                       asio::thread_pool* blocking_pool) {
  my::MySqlOptions o;
  o.host = record.host.value_or("localhost");
  // A Manticore record arrives with its own default port already filled in.
  o.port = record.port.value_or(*connection_config::default_port(connection_config::ConnectionKind::MySQL));
  o.user = std::move(record.user);
  o.password = std::move(record.password);
  o.database = std::move(record.database);
  if (record.initial) o.init.push_back(std::move(*record.initial));
  if (record.tls.mode != MySqlTlsMode::Disabled) {
    connection_config::TlsConfig& t = record.tls.config;
    my::TlsOptions tls;
    // A certificate without its key, or a key without its certificate, is left out without an
    // error, and the connection goes on with no client identity.
    if (t.cert && t.key) {
      tls.identity_cert = std::move(t.cert);
      tls.identity_key = std::move(t.key);
    }
    tls.extra_root = std::move(t.ca);
    if (record.tls.mode == MySqlTlsMode::Required) {
      tls.accept_invalid_certificates = true;
      tls.skip_host_name_validation = true;
    }
    // Set only on this branch, so Disabled leaves `o.tls` empty.
    o.tls = std::move(tls);
  }
  o.blocking_pool = blocking_pool;
  return o;
}

}  // namespace velmorine::engines::mysql
