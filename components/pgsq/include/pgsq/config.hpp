// What the PostgreSQL client needs to open a connection.
//
// The engine layer fills a `PgsqConfig` from a connection's stored settings
// (PostgreSQL, CockroachDB or QuestDB): start from `pgsq_config_default()`, then
//   host      <- the record's host, or "localhost"
//   port      <- the record's port, or the kind's default (5432, 26257, 8812)
//   user, password, database <- the record (QuestDB: empty database)
//   application_name <- "Velmorine"; extra_float_digits stays "2"
//   initial   <- the record's initial SQL (QuestDB: none)
//   proxy     <- a function that opens the SSH tunnel's stream to (host, port)
//   ssl_mode  <- the record's TLS mode
//   identity  <- client_identity_pem(cert, key) when both texts are present
//   root_certificate <- add_root_certificate_pem(ca) when present
//   blocking_pool <- the runtime's blocking pool
// The client keeps its own copy so that it can open the connection again.
#pragma once

#include <runtime/abort_signal.hpp>

#include <net/stream.hpp>
#include <net/tls.hpp>
#include <pgsq/error.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmorine::pgsq {

enum class PostgresTlsMode {
  Disabled,    // no SSLRequest, plain connection
  Allow,       // exactly as Disabled
  Preferred,   // SSLRequest; TLS without verification on 'S', plain on 'N'
  Required,    // SSLRequest; TLS without verification; 'N' fails
  VerifyCa,    // TLS; the certificate must chain to a trusted root
  VerifyFull,  // TLS; chain and host name (or IP literal) verified
};

// Opens a byte stream to (host, port) through the connection's SSH tunnel; a
// failure carries the tunnel error's display text, shown unchanged.
using TunnelOpener = std::function<awaitable<Result<net::Stream, std::string>>(std::string host, std::uint16_t port)>;

struct PgsqConfig {
  std::string host = "localhost";  // also the name TLS sends and verifies
  std::uint16_t port = 5432;
  std::string user = "postgres";
  std::optional<std::string> password;  // absent counts as empty
  std::string database;                 // sent even when empty
  std::optional<std::string> application_name;
  std::optional<std::string> extra_float_digits = "2";
  std::optional<std::string> initial;  // SQL run after every (re)connection
  std::optional<TunnelOpener> proxy;
  PostgresTlsMode ssl_mode = PostgresTlsMode::Preferred;
  std::optional<net::RootCertificate> root_certificate;
  std::optional<net::ClientIdentity> identity;
  // Where SCRAM key derivations run, so that a server asking for many
  // iterations cannot stall the async workers. Absent: they run on the
  // connecting task.
  asio::thread_pool* blocking_pool = nullptr;
  // Each step of opening a connection (TCP connect, TLS handshake, start-up
  // with authentication, the initial SQL) must finish within this time; a
  // server that accepts and then stays silent fails instead of holding the
  // connect. Statements run afterwards have no limit.
  std::chrono::milliseconds connect_step_limit = std::chrono::seconds(30);
  // The rows one answer may bring, counted as they take memory once
  // converted (each row's and cell's record and the values' bytes): more
  // fails the text with "Result too large" instead of exhausting memory.
  // The page limits rows in its SQL.
  std::size_t max_result_bytes = std::size_t{512} << 20;
  // The connection's owner ends it through this signal, whatever the server
  // does: every transport opened with this configuration (reconnections,
  // cancel requests and side connections share it) is registered, and none
  // opens once it fired. Absent: nothing outside ends the connection.
  std::shared_ptr<runtime::AbortSignal> abort;
};

PgsqConfig pgsq_config_default();

// `Tls` "invalid root certificate, {text}" when the PEM text holds no usable
// certificate.
Result<net::RootCertificate, PgsqError> add_root_certificate_pem(const std::string& pem);

// `Tls` "invalid client certificate, {text}" when the chain holds no
// certificate or the key is not a matching PKCS#8 PEM block.
Result<net::ClientIdentity, PgsqError> client_identity_pem(const std::string& cert_pem, const std::string& key_pem);

}  // namespace velmorine::pgsq
