// What tells the twin statement protocols of Presto and Trino apart: the
// header prefix, the initial session property, which reply headers a reply
// may carry, the engine's version statement and its kind.
#pragma once

#include <connection_config/kinds.hpp>

#include <string>
#include <string_view>

namespace velmorine::engines::presto {

struct Dialect {
  connection_config::ConnectionKind kind;
  std::string_view prefix;            // "X-Trino-" or "X-Presto-"
  std::string_view initial_session;   // inserted fifth when not empty
  bool path_and_authorization_user;   // Set-Path, the authorization user and original roles
  std::string_view version_sql;       // the connection test's statement

  // The prefix followed by `suffix`, as in name("User") == "X-Trino-User".
  std::string name(std::string_view suffix) const { return std::string(prefix) + std::string(suffix); }
};

inline constexpr Dialect presto_dialect{connection_config::ConnectionKind::Presto, "X-Presto-",
                                        "offset_clause_enabled=true", false,
                                        "SELECT concat('Presto version: ', node_version) FROM system.runtime.nodes LIMIT 1"};
inline constexpr Dialect trino_dialect{connection_config::ConnectionKind::Trino, "X-Trino-", "", true,
                                       "SELECT concat('Trino version: ', version())"};

}  // namespace velmorine::engines::presto
