// The local database types run in-process, opened by the engine that
// registered itself for them (the native driver engine, through the
// registry); this engine never links it.
#include <engines/turso/local_opener.hpp>

#include <database/engine_registry.hpp>

namespace velmorine::engines::turso {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

awaitable<Result<database::DatabaseConnection, database::DatabaseError>> open_local_database(
    connection_config::TursoConfig config, database::EngineContext context) {
  if (!context.in_process) co_return fail(database::engine_not_available(ConnectionKind::Turso));
  co_return co_await context.in_process->connect(ConnectionConfig::of<ConnectionKind::Turso>(std::move(config)),
                                                 context);
}

awaitable<Result<std::optional<std::string>, database::DatabaseError>> test_local_database(
    connection_config::TursoConfig config, database::EngineContext context) {
  if (!context.in_process) co_return fail(database::engine_not_available(ConnectionKind::Turso));
  co_return co_await context.in_process->test(ConnectionConfig::of<ConnectionKind::Turso>(std::move(config)),
                                              context);
}

}  // namespace velmorine::engines::turso
