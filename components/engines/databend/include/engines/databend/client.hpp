// The client record of one Databend connection: the two URLs, the basic
// credentials, the server session value that every new statement sends (and
// every reply may replace), and the shared HTTP client. Building it sends
// nothing.
#pragma once

#include <engines/databend/error.hpp>
#include <connection_config/options.hpp>
#include <http/client.hpp>
#include <json/value.hpp>
#include <runtime/result.hpp>
#include <url/url.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::engines::databend {

// What a Databend record becomes (src/options.hpp); it has no read-only field.
struct DatabendOptions {
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  std::string password;
  std::string database;
  connection_config::HttpProtocol protocol = connection_config::HttpProtocol::Http;
  std::optional<connection_config::ProxyConfig> proxy;
  bool operator==(const DatabendOptions&) const = default;
};

// The server holds a request at most "wait_time_secs" (10 s) before it
// answers; a request still unanswered after this long fails as a time-out.
inline constexpr std::chrono::seconds request_time_limit{60};
inline constexpr std::chrono::seconds connect_time_limit{30};

// The bounds of one statement. A server that answers "Running" at once
// again and again (instead of holding the request up to "wait_time_secs")
// is asked again only after a pause that doubles from `first_pause` up to
// `max_pause`; a page that brings rows starts the pauses over.
struct DatabendLimits {
  // The reply bytes of all the statement's pages together.
  std::size_t max_result_bytes = http::default_max_body_bytes;
  // No page is asked for once the statement has run this long.
  std::chrono::milliseconds statement_time{std::chrono::minutes(10)};
  std::chrono::milliseconds first_pause{50};
  std::chrono::milliseconds max_pause{std::chrono::seconds(2)};
};

struct DatabendClient {
  std::string user;
  std::string password;
  url::Url base_url;
  url::Url query_url;
  std::optional<json::Value> session;
  http::Client http;  // shared by every copy
  DatabendLimits limits;
};

// "[::1]" for "::1"; a bracketed, named or IPv4 host unchanged.
std::string url_host_text(std::string_view host);

// Synchronous; no network. The session starts in the options' database with
// nulls sent as JSON null ("format_null_as_str" "0").
Result<DatabendClient, DatabendClientError> databend_connect(DatabendOptions options);

// Its own copy of everything but the HTTP client, the session included.
DatabendClient clone_databend_client(const DatabendClient& client);

}  // namespace velmorine::engines::databend
