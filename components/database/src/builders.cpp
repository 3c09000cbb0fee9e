#include <database/builders.hpp>

namespace velmorine::database {

using connection_config::HttpProtocol;

namespace {

std::string or_default(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : std::move(text);
}

template <class Record>
HttpSqlOptions http_sql_options(Record r, std::string_view default_user, std::uint16_t https_port,
                                std::uint16_t http_port) {
  HttpSqlOptions o;
  o.host = or_default(std::move(r.host), "localhost");
  o.user = or_default(std::move(r.user), default_user);
  o.database = or_default(std::move(r.database), "default");
  o.password = std::move(r.password);
  o.port = r.port.value_or(r.protocol == HttpProtocol::Https ? https_port : http_port);
  o.protocol = r.protocol;
  o.proxy = std::move(r.proxy);
  return o;
}

}  // namespace

HttpSqlOptions clickhouse_options(connection_config::ClickHouseConfig record) {
  return http_sql_options(std::move(record), "default", 8443, 8123);
}

HttpSqlOptions databend_options(connection_config::DatabendConfig record) {
  return http_sql_options(std::move(record), "root", 443, 8000);
}

RqliteOptions rqlite_options(connection_config::RqliteConfig r) {
  RqliteOptions o;
  o.host = r.host ? std::move(*r.host) : std::string("localhost");
  o.port = r.port.value_or(4001);
  if (r.user || r.password) o.credentials.emplace(r.user.value_or(""), r.password.value_or(""));
  o.https = r.https;
  o.accept_invalid_certs = r.allow_invalid_certs;
  o.proxy = std::move(r.proxy);
  return o;
}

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
  m.port = r.port.value_or(9306);
  m.user = "";
  m.password = std::nullopt;
  m.database = std::nullopt;
  m.readonly = r.readonly;
  if (r.readonly) m.initial = r.initial ? "SET ro = 1; " + *r.initial : std::string("SET ro = 1;");
  else m.initial = std::move(r.initial);
  m.tls = std::move(r.tls);
  m.proxy = std::move(r.proxy);
  return m;
}

std::string join_host_port(std::string_view host, std::uint16_t port) {
  const bool bare_ipv6 = host.find(':') != std::string_view::npos && !host.starts_with('[');
  std::string out;
  if (bare_ipv6) out.append("[").append(host).append("]");
  else out.append(host);
  return out + ":" + std::to_string(port);
}

}  // namespace velmorine::database
