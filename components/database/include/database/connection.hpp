// The live connection of one window, whatever its engine. Every alternative is
// made of shared handles, so a clone never contacts the engine and the engine
// connection goes when its last clone does. Alternatives join as each
// engine's adapter lands.
#pragma once

#include <database/postgres.hpp>
#include <database/sqlite.hpp>

#include <variant>

namespace velmorine::database {

struct DatabaseConnection {
  std::variant<SqliteConnection, PostgresConnection> engine;
};

}  // namespace velmorine::database
