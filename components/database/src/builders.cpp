/*
 * Turns connection records into the options the engine clients take, filling in defaults for
 * absent fields, and joins a host and a port into one address.
 */
#include <database/builders.hpp>

namespace velmorine::database {

std::pair<MsSqlOptions, std::optional<std::string>> mssql_options(connection_config::MsSqlConfig r) {
  MsSqlOptions o;
  o.host = r.host ? std::move(*r.host) : std::string("localhost");
  o.port = r.port;
  o.database = std::move(r.database);
  o.application_name = std::string(application_name);
  o.auth = std::move(r.auth);
  o.readonly_intent = r.readonly;
  return {std::move(o), std::move(r.initial)};
}

connection_config::MySqlConfig manticore_options(connection_config::ManticoreSearchConfig r) {
  connection_config::MySqlConfig m;
  m.host = std::move(r.host);
  // The argument of value_or is evaluated even when a port is set, so this kind must have a
  // default port.
  m.port = r.port.value_or(*connection_config::default_port(connection_config::ConnectionKind::ManticoreSearch));
  m.user = "";
  m.password = std::nullopt;
  m.database = std::nullopt;
  m.readonly = r.readonly;
  // The switch goes first: an initial text "SELECT 1" becomes "SET ro = 1; SELECT 1".
  if (r.readonly) m.initial = r.initial ? "SET ro = 1; " + *r.initial : std::string("SET ro = 1;");
  else m.initial = std::move(r.initial);
  m.tls = std::move(r.tls);
  m.proxy = std::move(r.proxy);
  return m;
}

std::string join_host_port(std::string_view host, std::uint16_t port) {
  // "::1" with port 9306 gives "[::1]:9306"; "[::1]" and "db" gain no brackets.
  const bool bare_ipv6 = host.find(':') != std::string_view::npos && !host.starts_with('[');
  std::string out;
  if (bare_ipv6) out.append("[").append(host).append("]");
  else out.append(host);
  return out + ":" + std::to_string(port);
}

}  // namespace velmorine::database
