// The client record of a Presto or Trino connection: its session headers,
// the statement URL, the shared HTTP client and the credentials. Connecting
// builds it and sends nothing; the first request goes out with the first
// statement.
#pragma once

#include <engines/presto/dialect.hpp>
#include <engines/presto/error.hpp>
#include <engines/presto/session_headers.hpp>
#include <connection_config/options.hpp>
#include <http/client.hpp>
#include <url/url.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velmorine::engines::presto {

struct BasicAuth {
  std::string user;
  std::string password;
};
struct BearerAuth {
  std::string token;
};
using RequestAuth = std::variant<BasicAuth, BearerAuth>;

// Bounds on one statement's result: more rows, or more reply bytes over all
// its pages, end the statement with ResultTooLarge instead of holding them.
struct StatementLimits {
  std::size_t max_rows = 1'000'000;
  std::size_t max_bytes = 512u * 1024 * 1024;
  // The longest wait a "Retry-After" may ask for.
  std::chrono::seconds max_retry_after{60};
  // How long one statement may run, its pages and the pauses between them
  // included; past it the statement is cancelled on the server and fails.
  std::chrono::milliseconds max_duration{std::chrono::minutes(10)};
  // The pause before following a page that brought no rows (QUEUED, or
  // RUNNING before the first rows): counted from the start of the request
  // that fetched it, doubling while pages stay empty, up to `max_page_pause`.
  // A coordinator that holds each request (its long poll) is not slowed; one
  // that answers at once is not asked thousands of times a second.
  std::chrono::milliseconds first_page_pause{10};
  std::chrono::milliseconds max_page_pause{1000};
};

// The fields both engines' options records share.
struct StatementSettings {
  connection_config::HttpProtocol protocol = connection_config::HttpProtocol::Http;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string user;
  std::variant<connection_config::HttpNoAuth, connection_config::HttpPasswordAuth, connection_config::HttpJwtAuth> auth;
  std::string catalog;
  std::string schema;
  bool allow_invalid_certs = false;
  std::optional<connection_config::ProxyConfig> proxy;
};

StatementSettings settings_of(connection_config::PrestoConfig config);
StatementSettings settings_of(connection_config::TrinoConfig config);

struct StatementClient {
  const Dialect* dialect = &presto_dialect;
  SessionHeaders headers;
  url::Url statement_url;
  http::Client http;                                  // shared by every copy
  std::shared_ptr<const RequestAuth> credentials;     // shared; absent for "none"
  StatementLimits limits;
};

// Never waits on anything: builds the record and its HTTP client.
Result<StatementClient, StatementError> statement_connect(const Dialect& dialect, StatementSettings settings);

// A copy with its own session headers, sharing the HTTP client and the
// credentials with the source.
StatementClient clone_client(const StatementClient& client);

}  // namespace velmorine::engines::presto
