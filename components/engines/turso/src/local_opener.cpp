// Until the native driver engine serves them, the local types answer that
// they are not available, without touching the file.
#include <engines/turso/local_opener.hpp>

namespace velmorine::engines::turso {

awaitable<Result<database::DatabaseConnection, database::DatabaseError>> open_local_database(
    connection_config::TursoConfig, database::EngineContext) {
  co_return fail(database::DatabaseError::engine("Local libSQL and Turso databases are not available yet in this version."));
}

}  // namespace velmorine::engines::turso
