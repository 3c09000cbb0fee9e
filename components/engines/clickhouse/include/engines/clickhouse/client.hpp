// The client record of one ClickHouse connection: the base URL, the server
// session it names (a random id, 600 seconds of idle life), the database the
// session starts in, and the shared HTTP client that carries the credentials
// and the result format as default headers. Building it sends nothing.
#pragma once

#include <engines/clickhouse/error.hpp>
#include <connection_config/options.hpp>
#include <http/client.hpp>
#include <runtime/result.hpp>
#include <url/url.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmorine::engines::clickhouse {

// What a ClickHouse record becomes (src/options.hpp); it has no read-only field.
struct ClickHouseOptions {
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  std::string password;
  std::string database;
  connection_config::HttpProtocol protocol = connection_config::HttpProtocol::Http;
  std::optional<connection_config::ProxyConfig> proxy;
  bool operator==(const ClickHouseOptions&) const = default;
};

// How long one statement's exchange may take, reply body included, before
// it fails as a time-out; and how long opening its connection may take.
inline constexpr std::chrono::minutes statement_time_limit{10};
inline constexpr std::chrono::seconds connect_time_limit{30};

struct ClickHouseClient {
  url::Url base_url;
  std::string session_id;  // empty: no server session
  std::optional<std::string> database;
  std::uint32_t session_timeout = 600;
  // Set by the first 2xx reply. From then on requests ask the server to
  // check that the session still exists ("session_check=1") instead of
  // naming the database again.
  bool database_sent = false;
  http::Client http;  // shared by every copy
  http::HeaderMap default_headers;
  // Whether requests ask for inf and nan as texts
  // (output_format_json_quote_denormals=1). A user whose profile is
  // read-only (readonly=1) may change no setting; after such a refusal the
  // client asks no more, and the server then writes inf and nan as null.
  bool quote_denormals = true;
  // A statement's reply body past this ends it with ResultTooLarge.
  std::size_t max_result_bytes = http::default_max_body_bytes;
};

// Synchronous; no network.
Result<ClickHouseClient, ClickHouseError> clickhouse_connect(ClickHouseOptions options);

// Same session, same HTTP client, the current database_sent.
ClickHouseClient clone_clickhouse_client(const ClickHouseClient& client);
// Same HTTP client and database, no server session: every request names the
// database itself. For requests that may run beside each other.
ClickHouseClient sessionless_clickhouse_client(const ClickHouseClient& client);

// The elapsed time the reply's "x-clickhouse-summary" reports, in whole
// milliseconds; 0 for anything unreadable.
std::uint32_t read_elapsed_ms(const http::HeaderMap& headers);

// Whether a header value may be sent: no byte below 0x20 but tab, no 0x7F.
bool valid_header_value(std::string_view value);

}  // namespace velmorine::engines::clickhouse
