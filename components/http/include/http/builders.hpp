// The connection builders of the engines that speak HTTP: a kind's record
// becomes what its client takes, with the engine's defaults filled in here
// and only here, so `test` and `connect` behave alike. A text counts as empty
// only when it has no characters; a configured port of 0 is kept, only an
// absent one defaults (to the kind's default port for its protocol).
#pragma once

#include <connection_config/options.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace velmorine::http {

// ClickHouse and Databend options share one shape; neither has a read-only field.
struct HttpSqlOptions {
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  std::string password;
  std::string database;
  connection_config::HttpProtocol protocol = connection_config::HttpProtocol::Http;
  std::optional<connection_config::ProxyConfig> proxy;
  bool operator==(const HttpSqlOptions&) const = default;
};

HttpSqlOptions clickhouse_options(connection_config::ClickHouseConfig record);
HttpSqlOptions databend_options(connection_config::DatabendConfig record);

struct RqliteOptions {
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::pair<std::string, std::string>> credentials;  // user, password
  bool https = false;
  bool accept_invalid_certs = false;
  std::optional<connection_config::ProxyConfig> proxy;
  bool operator==(const RqliteOptions&) const = default;
};

RqliteOptions rqlite_options(connection_config::RqliteConfig record);

}  // namespace velmorine::http
