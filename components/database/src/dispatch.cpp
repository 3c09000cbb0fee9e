#include <database/dispatch.hpp>
#include <database/sqlite.hpp>

namespace velmorine::database {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

DatabaseError engine_not_available(ConnectionKind kind) {
  if (kind == ConnectionKind::ChDB) return DatabaseError::driver(std::string(chdb_unsupported_text));
  // Shown unchanged, as a driver's own text would be.
  return DatabaseError::driver(std::string(connection_config::display_name(kind)) +
                               " connections are not available yet in this version.");
}

awaitable<Result<DatabaseConnection, DatabaseError>> run_connect(ConnectionConfig config) {
  switch (config.kind()) {
    case ConnectionKind::SQLite: {
      auto& record = config.get<ConnectionKind::SQLite>();
      auto conn = sqlite_open(std::move(record.path), record.readonly, std::move(record.initial));
      if (!conn) co_return fail(std::move(conn.error()));
      co_return DatabaseConnection{std::move(*conn)};
    }
    // PostgreSQL (default port 5432), CockroachDB (26257) and QuestDB go to
    // the PostgreSQL client once its connect step is in: their rows answer
    // like every other kind until then.
    default:
      co_return fail(engine_not_available(config.kind()));
  }
}

namespace {

awaitable<Result<std::optional<std::string>, DatabaseError>> test_sqlite(connection_config::SqliteConfig record) {
  auto conn = sqlite_open(std::move(record.path), record.readonly, std::move(record.initial));
  if (!conn) co_return fail(std::move(conn.error()));
  auto probe = co_await sqlite_select(*conn, "SELECT * FROM sqlite_master LIMIT 0;");
  if (!probe) co_return fail(std::move(probe.error()));
  auto rows = co_await sqlite_select(*conn, "SELECT concat('SQLite version: ', sqlite_version());");
  if (!rows) co_return fail(std::move(rows.error()));
  auto text = first_string_result(std::move(*rows));
  if (!text) co_return fail(std::move(text.error()));
  co_return std::optional<std::string>(std::move(*text));
}

}  // namespace

awaitable<Result<std::optional<std::string>, DatabaseError>> run_test(ConnectionConfig config) {
  switch (config.kind()) {
    case ConnectionKind::SQLite:
      co_return co_await test_sqlite(std::move(config.get<ConnectionKind::SQLite>()));
    default:
      co_return fail(engine_not_available(config.kind()));
  }
}

}  // namespace velmorine::database
