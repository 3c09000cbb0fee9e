/*
 * Turns connection records into the options of the HTTP engines, filling in what a record leaves
 * out. ClickHouse and Databend share one template; rqlite is filled separately, its credentials
 * being optional.
 */
#include <http/builders.hpp>

#include <connection_config/kinds.hpp>

namespace velmorine::http {

using connection_config::ConnectionKind;
using connection_config::HttpProtocol;

namespace {

std::string or_default(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : std::move(text);
}

template <class Record>
HttpSqlOptions http_sql_options(Record r, ConnectionKind kind, std::string_view default_user) {
  HttpSqlOptions o;
  o.host = or_default(std::move(r.host), "localhost");
  o.user = or_default(std::move(r.user), default_user);
  o.database = or_default(std::move(r.database), "default");
  o.password = std::move(r.password);
  // The record's port wins, else the default for the kind and protocol. That lookup is
  // dereferenced unchecked, so a kind passed here must have one.
  o.port = r.port ? *r.port : *connection_config::default_port(kind, r.protocol == HttpProtocol::Https);
  o.protocol = r.protocol;
  o.proxy = std::move(r.proxy);
  return o;
}

}  // namespace

HttpSqlOptions clickhouse_options(connection_config::ClickHouseConfig record) {
  return http_sql_options(std::move(record), ConnectionKind::ClickHouse, "default");
}

HttpSqlOptions databend_options(connection_config::DatabendConfig record) {
  return http_sql_options(std::move(record), ConnectionKind::Databend, "root");
}

RqliteOptions rqlite_options(connection_config::RqliteConfig r) {
  RqliteOptions o;
  // Only an absent host becomes localhost; an empty one is kept, unlike in or_default.
  o.host = r.host ? std::move(*r.host) : std::string("localhost");
  o.port = r.port ? *r.port : *connection_config::default_port(ConnectionKind::Rqlite);
  // Either half alone creates credentials: user "alice" without a password gives "alice" and "".
  if (r.user || r.password) o.credentials.emplace(r.user.value_or(""), r.password.value_or(""));
  o.https = r.https;
  o.accept_invalid_certs = r.allow_invalid_certs;
  o.proxy = std::move(r.proxy);
  return o;
}

}  // namespace velmorine::http
