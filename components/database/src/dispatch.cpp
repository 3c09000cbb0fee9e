/*
 * Opens or tests a connection by switching on the configuration's kind. SQLite is opened directly
 * from its record; PostgreSQL, CockroachDB and QuestDB are first turned into one common client
 * configuration and then share the same open or version call. Other kinds are refused. Each step's
 * failure ends the call with that step's own error, and the record is moved out of the
 * configuration on the way, so a configuration serves one call.
 */
#include <database/dispatch.hpp>
#include <database/postgres.hpp>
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
      // Opening is a plain call, not awaited, so the coroutine does not suspend here.
      auto conn = sqlite_open(std::move(record.path), record.readonly, std::move(record.initial));
      if (!conn) co_return fail(std::move(conn.error()));
      co_return DatabaseConnection{std::move(*conn)};
    }
    case ConnectionKind::PostgreSQL:
    case ConnectionKind::CockroachDB: {
      // Both kinds keep their settings in the same record type, so the port passed along is the
      // only thing that tells them apart from here on.
      const std::uint16_t port =
          config.kind() == ConnectionKind::PostgreSQL ? postgres_default_port : cockroachdb_default_port;
      auto client = load_client_identity(std::move(*config.options_if<connection_config::PostgresConfig>()), port);
      // A configuration that cannot be converted fails here, before postgres_open is called.
      if (!client) co_return fail(std::move(client.error()));
      auto conn = co_await postgres_open(std::move(*client));
      if (!conn) co_return fail(std::move(conn.error()));
      co_return DatabaseConnection{std::move(*conn)};
    }
    case ConnectionKind::QuestDB: {
      auto client = questdb_client_config(std::move(config.get<ConnectionKind::QuestDB>()));
      if (!client) co_return fail(std::move(client.error()));
      auto conn = co_await postgres_open(std::move(*client));
      if (!conn) co_return fail(std::move(conn.error()));
      co_return DatabaseConnection{std::move(*conn)};
    }
    default:
      co_return fail(engine_not_available(config.kind()));
  }
}

namespace {

awaitable<Result<std::optional<std::string>, DatabaseError>> test_sqlite(connection_config::SqliteConfig record) {
  auto conn = sqlite_open(std::move(record.path), record.readonly, std::move(record.initial));
  if (!conn) co_return fail(std::move(conn.error()));
  // SQLite may open a file without reading it, and asking for the library version would not touch
  // it either. Reading the schema table makes a file that is not a database fail here; LIMIT 0
  // keeps the answer empty, and only its success counts.
  auto probe = co_await sqlite_select(*conn, "SELECT * FROM sqlite_master LIMIT 0;");
  if (!probe) co_return fail(std::move(probe.error()));
  auto rows = co_await sqlite_select(*conn, "SELECT concat('SQLite version: ', sqlite_version());");
  if (!rows) co_return fail(std::move(rows.error()));
  // concat makes the answer a single text cell, the one shape first_string_result accepts.
  auto text = first_string_result(std::move(*rows));
  if (!text) co_return fail(std::move(text.error()));
  co_return std::optional<std::string>(std::move(*text));
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_postgres_family(ConnectionConfig config) {
  // QuestDB has its own record type and builder, and both branches yield the same result type, so
  // what follows needs no further look at the kind.
  Result<pgsq::PgsqConfig, DatabaseError> client =
      config.kind() == ConnectionKind::QuestDB
          ? questdb_client_config(std::move(config.get<ConnectionKind::QuestDB>()))
          : load_client_identity(std::move(*config.options_if<connection_config::PostgresConfig>()), config.kind() == ConnectionKind::PostgreSQL
                                                                         ? postgres_default_port
                                                                         : cockroachdb_default_port);
  if (!client) co_return fail(std::move(client.error()));
  auto version = co_await postgres_version(std::move(*client));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

}  // namespace

awaitable<Result<std::optional<std::string>, DatabaseError>> run_test(ConnectionConfig config) {
  switch (config.kind()) {
    case ConnectionKind::SQLite:
      co_return co_await test_sqlite(std::move(config.get<ConnectionKind::SQLite>()));
    case ConnectionKind::PostgreSQL:
    case ConnectionKind::CockroachDB:
    case ConnectionKind::QuestDB:
      // The whole configuration is passed, not just its record, because the helper still chooses
      // by kind.
      co_return co_await test_postgres_family(std::move(config));
    default:
      co_return fail(engine_not_available(config.kind()));
  }
}

}  // namespace velmorine::database
