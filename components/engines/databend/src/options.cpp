/*
 * Turns a saved connection's settings into the client's options, filling in what was left blank.
 */
#include "options.hpp"

#include <connection_config/kinds.hpp>

namespace velmorine::engines::databend {

namespace {

std::string or_default(std::string text, std::string_view fallback) {
  return text.empty() ? std::string(fallback) : std::move(text);
}

}  // namespace

DatabendOptions databend_options(connection_config::DatabendConfig r) {
  using connection_config::HttpProtocol;
  DatabendOptions o;
  o.host = or_default(std::move(r.host), "localhost");
  o.user = or_default(std::move(r.user), "root");
  o.database = or_default(std::move(r.database), "default");
  // Has no fallback: an empty password is passed on as it is.
  o.password = std::move(r.password);
  // The fallback port depends on the protocol, so it is looked up separately for HTTPS and plain
  // HTTP.
  o.port = r.port ? *r.port
                  : *connection_config::default_port(connection_config::ConnectionKind::Databend,
                                                     r.protocol == HttpProtocol::Https);
  o.protocol = r.protocol;
  o.proxy = std::move(r.proxy);
  return o;
}

}  // namespace velmorine::engines::databend
