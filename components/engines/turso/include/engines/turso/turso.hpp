// The Turso kind behind the engine interface. `turso_connect` opens a
// remote database as a client that sends nothing yet, and hands the local
// types to the local opener; the test runs the probe statement on a
// connection of its own.
#pragma once

#include <engines/turso/remote_client.hpp>
#include <database/engine_registry.hpp>

#include <memory>
#include <string_view>

namespace velmorine::engines::turso {

inline constexpr std::string_view probe_sql = "SELECT * FROM sqlite_master LIMIT 0;";

awaitable<Result<database::DatabaseConnection, database::DatabaseError>> turso_connect(
    connection_config::TursoConfig config, database::EngineContext context);

std::shared_ptr<database::SqlSession> remote_session(TursoRemoteClient client);

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::turso
