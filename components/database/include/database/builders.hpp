// The engine connection builders: a kind's record becomes what its client
// takes, with the engine's defaults filled in here and only here, so `test`
// and `connect` behave alike (the HTTP engines' are in components/http). A text counts as empty only when it has no
// characters; a configured port of 0 is kept, only an absent one defaults.
#pragma once

#include <connection_config/kinds.hpp>
#include <connection_config/options.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmorine::database {

// SQL Server client settings; the adapter connects to 1433 when no port is set.
struct MsSqlOptions {
  std::string host;
  std::optional<std::uint16_t> port;
  std::string database;
  std::optional<std::string> instance_name;  // always absent
  std::string application_name;
  std::uint8_t encryption = 0x01;    // TDS pre-login "encryption on", not "required"
  bool trust_server_certificate = true;
  connection_config::MsSqlAuthConfig auth;
  bool readonly_intent = false;
  bool operator==(const MsSqlOptions&) const = default;
};

// The initial statements text goes beside the settings, untouched.
std::pair<MsSqlOptions, std::optional<std::string>> mssql_options(connection_config::MsSqlConfig record);

connection_config::MySqlConfig manticore_options(connection_config::ManticoreSearchConfig record);

// "[::1]:4567" for a bare IPv6 host; "host:port" otherwise, without checks.
std::string join_host_port(std::string_view host, std::uint16_t port);

// The name the PostgreSQL-family and SQL Server connections give the server.
inline constexpr std::string_view application_name = "Velmorine";

}  // namespace velmorine::database
