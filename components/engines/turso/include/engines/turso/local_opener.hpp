// The local database types of the Turso kind ("libsql" and "turso"), which
// run in-process from a native driver: handed to the in-process opener of
// the context (EngineRegistry::add_in_process), and without one refused as
// not available. The remote type never comes here.
#pragma once

#include <database/adapter.hpp>

namespace velmorine::engines::turso {

awaitable<Result<database::DatabaseConnection, database::DatabaseError>> open_local_database(
    connection_config::TursoConfig config, database::EngineContext context);
// Opens, probes and closes; a local Turso database answers its version text.
awaitable<Result<std::optional<std::string>, database::DatabaseError>> test_local_database(
    connection_config::TursoConfig config, database::EngineContext context);

}  // namespace velmorine::engines::turso
