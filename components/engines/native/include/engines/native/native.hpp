// The engines that run from a native driver library: DuckDB, PGlite,
// SQLCipher, and the local libSQL and local Turso databases of the Turso
// kind. Each opener fetches and checks its driver (dylib), calls qv_connect
// with the engine's arguments and runs the configuration's `initial` text;
// a failure at any step leaves nothing open.
#pragma once

#include <connection_config/options.hpp>
#include <database/connection.hpp>
#include <database/engine_registry.hpp>
#include <database/errors.hpp>
#include <dylib/manager.hpp>
#include <engines/native/connection.hpp>

#include <optional>
#include <string>

namespace velmorine::engines::native {

// The driver rows; each digest is the SHA-256 of the driver file this build
// made and publishes.
dylib::DriverSpec duckdb_spec();
dylib::DriverSpec pglite_spec();
dylib::DriverSpec sqlcipher_spec();
dylib::DriverSpec libsql_spec();
dylib::DriverSpec turso_spec();
// DuckDB's engine library, which its driver needs loaded first.
dylib::DriverSpec duckdb_engine_spec();

awaitable<Result<SharedConnection, DriverError>> duckdb_connect(connection_config::DuckDbConfig config);
awaitable<Result<SharedConnection, DriverError>> pglite_connect(connection_config::PGliteConfig config);
awaitable<Result<SharedConnection, DriverError>> sqlcipher_connect(connection_config::SqlCipherConfig config);
awaitable<Result<SharedConnection, DriverError>> libsql_local_connect(connection_config::TursoLibSqlDatabase database,
                                                                      bool readonly,
                                                                      std::optional<std::string> initial);
awaitable<Result<SharedConnection, DriverError>> turso_local_connect(connection_config::TursoLocalDatabase database,
                                                                     std::optional<std::string> initial);

// The SQL session of an open driver connection of `kind`. DuckDB's batch
// inserts run on `blocking_pool`, or on the calling task without one.
std::shared_ptr<database::SqlSession> native_session(connection_config::ConnectionKind kind, SharedConnection conn,
                                                     asio::thread_pool* blocking_pool = nullptr);

// The local Turso kinds ("libsql"/"file" and "turso") as a window's
// connection, behind the in-process opener registered for the Turso kind;
// a "remote" database is not served here and answers `engine_not_available`.
awaitable<Result<database::DatabaseConnection, DatabaseError>> turso_local_open(connection_config::TursoConfig config);
awaitable<Result<std::optional<std::string>, DatabaseError>> turso_local_test(connection_config::TursoConfig config);

// Serves DuckDB, PGlite and SQLCipher, and registers the in-process opener
// of Turso's local kinds for the Turso engine.
void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::native
