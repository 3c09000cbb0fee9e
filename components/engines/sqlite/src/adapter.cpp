// The SQLite kind's connect and test. Opening is quick and local, so both run
// on the calling task.
#include <database/run.hpp>
#include <engines/sqlite/sqlite.hpp>

namespace velmorine::engines::sqlite {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

// Opens a connection of its own for this one query, initial text included; a failed open, a failed
// query and a first cell that is not text all come back as the error.
awaitable<Result<std::string, DatabaseError>> sqlite_version(connection_config::SqliteConfig record) {
  auto conn = sqlite_open(std::move(record.path), record.readonly, std::move(record.initial));
  if (!conn) co_return fail(std::move(conn.error()));
  // The query yields one row with one text cell, the shape first_string_result needs.
  auto rows = co_await sqlite_select(*conn, "SELECT concat('SQLite version: ', sqlite_version());");
  if (!rows) co_return fail(std::move(rows.error()));
  co_return database::first_string_result(std::move(*rows));
}

namespace {

// Nothing here suspends, so the initial text and any wait for a locked file hold the calling task
// until sqlite_open returns.
awaitable<Result<DatabaseConnection, DatabaseError>> connect_sqlite(connection_config::SqliteConfig record) {
  auto conn = sqlite_open(std::move(record.path), record.readonly, std::move(record.initial));
  if (!conn) co_return fail(std::move(conn.error()));
  co_return DatabaseConnection{sqlite_session(std::move(*conn)), nullptr};
}

// Goes through sqlite_version and so opens as a real connect does: the record's initial text runs
// during a test too, and whatever it writes stays written.
awaitable<Result<std::optional<std::string>, DatabaseError>> test_sqlite(connection_config::SqliteConfig record) {
  auto version = co_await sqlite_version(std::move(record));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

class SqliteAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext) const override {
    // The config is this call's own copy, so its record can be moved out. The coroutine takes the
    // record by value and keeps it in its frame, which outlives this function's parameters.
    return connect_sqlite(std::move(config.get<ConnectionKind::SQLite>()));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext) const override {
    return test_sqlite(std::move(config.get<ConnectionKind::SQLite>()));
  }
};

}  // namespace

// The kind given here must be the one connect and test ask the config for.
void register_adapters(database::EngineRegistry& registry) { registry.add<SqliteAdapter>(ConnectionKind::SQLite); }

}  // namespace velmorine::engines::sqlite
