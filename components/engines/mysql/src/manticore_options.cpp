/*
 * Turns a Manticore Search record into the MySQL record that the shared connect path takes, with
 * an empty user and no password or database.
 */
#include "manticore_options.hpp"

#include <connection_config/kinds.hpp>

namespace velmorine::engines::mysql {

connection_config::MySqlConfig manticore_options(connection_config::ManticoreSearchConfig r) {
  connection_config::MySqlConfig m;
  m.host = std::move(r.host);
  m.port = r.port.value_or(*connection_config::default_port(connection_config::ConnectionKind::ManticoreSearch));
  m.user = "";
  m.password = std::nullopt;
  m.database = std::nullopt;
  m.readonly = r.readonly;
  // The read-only statement goes first: an initial text "SET a = 1" becomes "SET ro = 1; SET a =
  // 1".
  if (r.readonly) m.initial = r.initial ? "SET ro = 1; " + *r.initial : std::string("SET ro = 1;");
  else m.initial = std::move(r.initial);
  m.tls = std::move(r.tls);
  m.proxy = std::move(r.proxy);
  return m;
}

}  // namespace velmorine::engines::mysql
