// Connect and test of the driver engines. A test opens its own connection,
// runs the engine's probe and version statements and drops it, which closes it.
#include <database/run.hpp>
#include <engines/native/native.hpp>

namespace velmorine::engines::native {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

// LIMIT 0 asks for no rows, so the probe's result is just whether the statement ran. The SQLCipher
// test and both local Turso tests use it.
constexpr std::string_view sqlite_probe = "SELECT * FROM sqlite_master LIMIT 0;";

// Only the message text crosses over: a loader, mutex or driver failure all become the same engine
// error.
DatabaseError to_database(const DriverError& e) { return DatabaseError::engine(e.message()); }

// Runs one statement and reduces its rows to a single string. It can fail in two places, in the
// driver call or when first_string_result finds no usable value, and callers see one error type
// for both.
awaitable<Result<std::string, DatabaseError>> first_text(SharedConnection conn, std::string sql) {
  auto out = co_await native_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(to_database(out.error()));
  co_return database::first_string_result(std::move(out->rows));
}

awaitable<Result<void, DatabaseError>> probe(SharedConnection conn) {
  auto out = co_await native_query(std::move(conn), std::string(sqlite_probe));
  if (!out) co_return fail(to_database(out.error()));
  co_return Result<void, DatabaseError>{};
}

// Takes the record out of `config` by kind, so callers that still need the kind must read it
// before the call. The default branch asks for the SQLCipher record, which holds because
// register_adapters adds this adapter for just DuckDB, PGlite and SQLCipher. A new kind needs its
// own case here.
awaitable<Result<SharedConnection, DatabaseError>> open(ConnectionConfig config) {
  Result<SharedConnection, DriverError> conn;
  switch (config.kind()) {
    case ConnectionKind::DuckDB:
      conn = co_await duckdb_connect(std::move(config.get<ConnectionKind::DuckDB>()));
      break;
    case ConnectionKind::PGlite:
      conn = co_await pglite_connect(std::move(config.get<ConnectionKind::PGlite>()));
      break;
    default:
      conn = co_await sqlcipher_connect(std::move(config.get<ConnectionKind::SQLCipher>()));
      break;
  }
  if (!conn) co_return fail(to_database(conn.error()));
  co_return std::move(*conn);
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_native(ConnectionConfig config,
                                                                   asio::thread_pool* blocking_pool) {
  // Read before `config` is moved into open, because native_session needs it afterwards.
  const auto kind = config.kind();
  auto conn = co_await open(std::move(config));
  if (!conn) co_return fail(std::move(conn.error()));
  co_return DatabaseConnection{native_session(kind, std::move(*conn), blocking_pool), nullptr};
}

// DuckDB and PGlite answer with one version statement, which also proves that the connection
// works. SQLCipher falls through to three statements in order: the probe, the SQLite version and
// the cipher version. The first failure ends the test with that statement's error, and each return
// drops the last reference held here.
awaitable<Result<std::optional<std::string>, DatabaseError>> test_native(ConnectionConfig config) {
  const auto kind = config.kind();
  auto conn = co_await open(std::move(config));
  if (!conn) co_return fail(std::move(conn.error()));
  if (kind == ConnectionKind::DuckDB) {
    auto version = co_await first_text(*conn, "SELECT concat('DuckDB version: ', version());");
    if (!version) co_return fail(std::move(version.error()));
    co_return std::optional<std::string>(std::move(*version));
  }
  if (kind == ConnectionKind::PGlite) {
    auto version = co_await first_text(*conn, "SELECT concat('PGlite (', version(), ')');");
    if (!version) co_return fail(std::move(version.error()));
    co_return std::optional<std::string>(std::move(*version));
  }
  // The probe goes first because sqlite_version() needs nothing from the database file, while
  // reading sqlite_master does. SQLCipher reports a wrong key only once the file is read, so this
  // is the statement that shows it.
  auto probed = co_await probe(*conn);
  if (!probed) co_return fail(std::move(probed.error()));
  auto sqlite = co_await first_text(*conn, "SELECT sqlite_version();");
  if (!sqlite) co_return fail(std::move(sqlite.error()));
  auto cipher = co_await first_text(*conn, "PRAGMA cipher_version;");
  if (!cipher) co_return fail(std::move(cipher.error()));
  // Two lines of text, the SQLite version first and the SQLCipher version below it.
  co_return std::optional<std::string>("SQLite: " + *sqlite + "\nSQLCipher: " + *cipher);
}

// Holds no state, so one instance can serve several kinds at once. Of the context it uses just the
// blocking pool, which ends up in the session for DuckDB's batch inserts.
class NativeAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext context) const override {
    // Returns the inner coroutine's awaitable without being a coroutine itself. That is sound
    // because connect_native takes its arguments by value and keeps them in its own frame.
    return connect_native(std::move(config), context.blocking_pool);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext) const override {
    return test_native(std::move(config));
  }
};

// The Turso kind's local types, for the Turso engine's adapter, which finds
// this opener in its context (EngineRegistry::add_in_process).
class TursoLocalOpener final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext) const override {
    return turso_local_open(std::move(config.get<ConnectionKind::Turso>()));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext) const override {
    return turso_local_test(std::move(config.get<ConnectionKind::Turso>()));
  }
};

}  // namespace

// The alternative held by `config.database` picks the driver. Both local types then share the
// error conversion and get a session of the Turso kind, without a blocking pool.
awaitable<Result<DatabaseConnection, DatabaseError>> turso_local_open(connection_config::TursoConfig config) {
  Result<SharedConnection, DriverError> conn;
  if (auto* libsql = std::get_if<connection_config::TursoLibSqlDatabase>(&config.database)) {
    conn = co_await libsql_local_connect(std::move(*libsql), config.readonly, std::move(config.initial));
  } else if (auto* local = std::get_if<connection_config::TursoLocalDatabase>(&config.database)) {
    conn = co_await turso_local_connect(std::move(*local), std::move(config.initial));
  } else {
    // A remote database ends here, before any driver is fetched.
    co_return fail(database::engine_not_available(ConnectionKind::Turso));
  }
  if (!conn) co_return fail(to_database(conn.error()));
  co_return DatabaseConnection{native_session(ConnectionKind::Turso, std::move(*conn)), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> turso_local_test(connection_config::TursoConfig config) {
  // Noted now because `config` is moved away on the next line, and the answer is needed after the
  // probe.
  const bool turso = std::holds_alternative<connection_config::TursoLocalDatabase>(config.database);
  auto opened = co_await turso_local_open(std::move(config));
  if (!opened) co_return fail(std::move(opened.error()));
  // The opener returned a DatabaseConnection, so the probe goes through its SQL session and not
  // through native_query as in test_native.
  auto probed = co_await opened->sql->select(std::string(sqlite_probe));
  if (!probed) co_return fail(std::move(probed.error()));
  // For libSQL a passed probe is the whole test: success with an empty optional means there is no
  // version text to show.
  if (!turso) co_return std::optional<std::string>();
  auto rows = co_await database::run_select(*opened, "SELECT concat('Turso version: ', turso_version());");
  if (!rows) co_return fail(std::move(rows.error()));
  auto version = database::first_string_result(std::move(*rows));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

// The three driver kinds share one adapter, which tells them apart by the configuration's kind on
// each call. Turso is registered through add_in_process instead, so this call does not claim the
// kind for itself.
void register_adapters(database::EngineRegistry& registry) {
  auto adapter = std::make_shared<const NativeAdapter>();
  registry.add(ConnectionKind::DuckDB, adapter);
  registry.add(ConnectionKind::PGlite, adapter);
  registry.add(ConnectionKind::SQLCipher, adapter);
  // The Turso kind is the turso engine's: it opens its local types here.
  registry.add_in_process(ConnectionKind::Turso, std::make_shared<const TursoLocalOpener>());
}

}  // namespace velmorine::engines::native
