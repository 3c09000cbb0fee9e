// The local database types run in-process from the native driver engine.
#include <engines/native/native.hpp>
#include <engines/turso/local_opener.hpp>

namespace velmorine::engines::turso {

awaitable<Result<database::DatabaseConnection, database::DatabaseError>> open_local_database(
    connection_config::TursoConfig config, database::EngineContext) {
  co_return co_await native::turso_local_open(std::move(config));
}

awaitable<Result<std::optional<std::string>, database::DatabaseError>> test_local_database(
    connection_config::TursoConfig config, database::EngineContext) {
  co_return co_await native::turso_local_test(std::move(config));
}

}  // namespace velmorine::engines::turso
