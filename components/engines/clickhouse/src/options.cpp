/*
 * Builds the ClickHouse client's options from a connection record, whose fields are moved out, and
 * puts fixed names in place of an empty host, user or database.
 */
#include "options.hpp"

#include <connection_config/kinds.hpp>

namespace velmorine::engines::clickhouse {

namespace {

std::string or_default(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : std::move(text);
}

}  // namespace

ClickHouseOptions clickhouse_options(connection_config::ClickHouseConfig r) {
  using connection_config::HttpProtocol;
  ClickHouseOptions o;
  o.host = or_default(std::move(r.host), "localhost");
  o.user = or_default(std::move(r.user), "default");
  o.database = or_default(std::move(r.database), "default");
  o.password = std::move(r.password);
  // The lookup's result is dereferenced unchecked, so ClickHouse must have a default port both
  // with and without Https.
  o.port = r.port ? *r.port
                  : *connection_config::default_port(connection_config::ConnectionKind::ClickHouse,
                                                     r.protocol == HttpProtocol::Https);
  o.protocol = r.protocol;
  o.proxy = std::move(r.proxy);
  return o;
}

}  // namespace velmorine::engines::clickhouse
