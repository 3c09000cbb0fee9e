// The rqlite client: five endpoint URLs built once per connection and a
// shared HTTP client; every operation is one exchange, nothing is held at
// the server. Credentials travel as HTTP Basic authorization only, never in
// a URL, so no URL that an error shows carries them.
#pragma once

#include <engines/rqlite/error.hpp>
#include <cell/query_output.hpp>
#include <connection_config/options.hpp>
#include <http/client.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>
#include <url/url.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorine::engines::rqlite {

// What an rqlite record becomes (src/options.hpp).
struct RqliteSettings {
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::pair<std::string, std::string>> credentials;  // user, password
  bool https = false;
  bool accept_invalid_certs = false;
  std::optional<connection_config::ProxyConfig> proxy;
  bool operator==(const RqliteSettings&) const = default;
};

struct RqliteEndpoints {
  url::Url query_url;        // /db/query?blob_array
  url::Url request_url;      // /db/request?blob_array&timings
  url::Url execute_url;      // /db/execute
  url::Url transaction_url;  // /db/execute?transaction
  url::Url status_url;       // /status
};

// The longest one exchange may take, reply body included.
inline constexpr std::chrono::seconds exchange_limit{60};

// Cheap to copy; copies share everything.
struct RqliteClient {
  std::shared_ptr<const RqliteEndpoints> endpoints;
  http::Client http;
  // User and password; absent when the configuration names neither, or both are empty.
  std::optional<std::pair<std::string, std::string>> credentials;
  // A reply body past this ends the operation with ResultTooLarge.
  std::size_t max_result_bytes = http::default_max_body_bytes;
};

// Sends nothing.
Result<RqliteClient, RqliteError> rqlite_connect(RqliteSettings settings);

awaitable<Result<cell::Rows, RqliteError>> rqlite_select(RqliteClient client, std::string sql);
awaitable<Result<cell::QueryOutput, RqliteError>> rqlite_query(RqliteClient client, std::string sql);
awaitable<Result<void, RqliteError>> rqlite_execute(RqliteClient client, std::string sql);
// The list as one request that the server runs as one transaction.
awaitable<Result<void, RqliteError>> rqlite_transaction(RqliteClient client, std::vector<std::string> sqls);
// "rqlite: {build}, SQLite: v{sqlite}".
awaitable<Result<std::string, RqliteError>> rqlite_version(RqliteClient client);

}  // namespace velmorine::engines::rqlite
