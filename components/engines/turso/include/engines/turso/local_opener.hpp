// The local database types of the Turso kind ("libsql" and "turso"), which
// run in-process from a native driver: the one entry the driver engine
// provides. The remote type never comes here.
#pragma once

#include <database/adapter.hpp>

namespace velmorine::engines::turso {

awaitable<Result<database::DatabaseConnection, database::DatabaseError>> open_local_database(
    connection_config::TursoConfig config, database::EngineContext context);

}  // namespace velmorine::engines::turso
