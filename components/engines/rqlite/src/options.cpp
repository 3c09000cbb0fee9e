/*
 * Turns a configured record into client settings, defaulting only an absent host or port.
 */
#include "options.hpp"

#include <connection_config/kinds.hpp>

namespace velmorine::engines::rqlite {

RqliteSettings rqlite_options(connection_config::RqliteConfig r) {
  RqliteSettings o;
  o.host = r.host ? std::move(*r.host) : std::string("localhost");
  o.port = r.port ? *r.port : *connection_config::default_port(connection_config::ConnectionKind::Rqlite);
  // Either half alone is enough and the absent one becomes empty: user "u" gives ("u", "").
  if (r.user || r.password) o.credentials.emplace(r.user.value_or(""), r.password.value_or(""));
  o.https = r.https;
  o.accept_invalid_certs = r.allow_invalid_certs;
  o.proxy = std::move(r.proxy);
  return o;
}

}  // namespace velmorine::engines::rqlite
