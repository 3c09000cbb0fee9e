// Connect and test of MySQL, MariaDB and Manticore Search.
#include <engines/mysql/mysql.hpp>

#include "manticore_options.hpp"
#include <database/run.hpp>

namespace velmorine::engines::mysql {

namespace my = velmorine::mysql;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

namespace {

// Opens a connection only for this one statement. The caller picks the statement and the
// `manticore` flag together, as the two servers word their version differently.
awaitable<Result<std::string, DatabaseError>> version_of(connection_config::MySqlConfig record, bool manticore,
                                                         asio::thread_pool* blocking_pool, std::string sql,
                                                         std::shared_ptr<runtime::AbortSignal> abort) {
  auto conn = co_await open_connection(std::move(record), manticore, blocking_pool, std::move(abort));
  if (!conn) co_return fail(std::move(conn.error()));
  // The connection is moved into the select, so no handle stays here and nothing can run on it
  // afterwards.
  auto rows = co_await my::mysql_select(std::move(*conn), std::move(sql));
  if (!rows) co_return fail(mysql_error(rows.error()));
  co_return database::first_string_result(std::move(*rows));
}

// The kind comes in beside the record because MySQL and MariaDB share one record type, so it can
// no longer be told from `record`.
awaitable<Result<DatabaseConnection, DatabaseError>> connect_with(connection_config::MySqlConfig record, bool manticore,
                                                                  EngineContext context, ConnectionKind kind) {
  auto conn = co_await open_connection(std::move(record), manticore, context.blocking_pool, std::move(context.abort));
  if (!conn) co_return fail(std::move(conn.error()));
  // The reverse of a key-value connection: the SQL session is filled and the key-value slot stays
  // null.
  co_return DatabaseConnection{mysql_session(std::move(*conn), kind), nullptr};
}

// Bridges the version functions, which yield a plain string, to the adapter interface, which wants
// an optional one. The awaitable passed in has not started yet; it runs at the `co_await`, and
// failures go through unchanged.
awaitable<Result<std::optional<std::string>, DatabaseError>> optional_text(awaitable<Result<std::string, DatabaseError>> v) {
  auto text = co_await std::move(v);
  if (!text) co_return fail(std::move(text.error()));
  co_return std::optional<std::string>(std::move(*text));
}

// Holds no state, which lets one instance serve both MySQL and MariaDB: whatever differs between
// them is read from the config of each call.
class MySqlAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config, EngineContext context) const override {
    // Read before the config is moved into `family_record`, which leaves it emptied.
    const ConnectionKind kind = config.kind();
    return connect_with(family_record(std::move(config)), false, std::move(context), kind);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config, EngineContext context) const override {
    return optional_text(mysql_version(family_record(std::move(config)), context.blocking_pool, std::move(context.abort)));
  }
};

// Converts the Manticore record first and then joins the same path as `MySqlAdapter`, with the
// `manticore` flag set for the client library.
class ManticoreAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config, EngineContext context) const override {
    auto record = manticore_options(std::move(config.get<ConnectionKind::ManticoreSearch>()));
    return connect_with(std::move(record), true, std::move(context), ConnectionKind::ManticoreSearch);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config, EngineContext context) const override {
    // Passes the record unconverted, unlike `connect`, because `manticore_version` does the
    // conversion itself.
    return optional_text(manticore_version(std::move(config.get<ConnectionKind::ManticoreSearch>()), context.blocking_pool,
                                           std::move(context.abort)));
  }
};

}  // namespace

connection_config::MySqlConfig family_record(ConnectionConfig config) {
  const auto kind = config.kind();
  // The pointer is dereferenced unchecked, so the config must hold a `MySqlConfig`. The two kinds
  // registered with `MySqlAdapter` are the ones that come here.
  auto record = std::move(*config.options_if<connection_config::MySqlConfig>());
  // Tests whether a port is present, not its value, so a configured 0 stays 0. With the port
  // filled in here, the MySQL fallback in `client_options` no longer applies to these records.
  if (!record.port) record.port = connection_config::default_port(kind);
  return record;
}

awaitable<Result<std::string, DatabaseError>> mysql_version(connection_config::MySqlConfig record,
                                                            asio::thread_pool* blocking_pool,
                                                            std::shared_ptr<runtime::AbortSignal> abort) {
  return version_of(std::move(record), false, blocking_pool,
                    "SELECT CONCAT('v', VERSION(), ' ', @@version_comment);", std::move(abort));
}

awaitable<Result<std::string, DatabaseError>> manticore_version(connection_config::ManticoreSearchConfig record,
                                                                asio::thread_pool* blocking_pool,
                                                                std::shared_ptr<runtime::AbortSignal> abort) {
  return version_of(manticore_options(std::move(record)), true, blocking_pool,
                    "SELECT CONCAT('Version: ', VERSION());", std::move(abort));
}

// The order matters: options first, because they settle the host and port; then the route, which
// may replace both; then the connect. Each step returns its own failure at once, so an invalid
// option set never starts a tunnel.
awaitable<Result<my::MySqlConnection, DatabaseError>> open_connection(connection_config::MySqlConfig record,
                                                                     bool manticore, asio::thread_pool* blocking_pool,
                                                                     std::shared_ptr<runtime::AbortSignal> abort) {
  // Passes a copy of the record, because its proxy is still needed for the route below.
  auto options = client_options(record, blocking_pool);
  if (!options) co_return fail(std::move(options.error()));
  options->abort = std::move(abort);
  // The route gets the host and port with defaults applied. A MySQL record with neither asks for
  // localhost and 3306: without a proxy the same pair comes back, with one it is the loopback
  // address and port of the forward.
  auto route = co_await route_to_server(std::move(record.proxy), options->host, options->port);
  if (!route) co_return fail(std::move(route.error()));
  options->host = std::move(route->host);
  options->port = route->port;
  auto conn = co_await my::mysql_connect(std::move(*options), manticore);
  // A failed connection releases the route with it, which ends a forward.
  if (!conn) co_return fail(mysql_error(conn.error()));
  // Hands the forward's stop handle to the connection, so the local port stays open until the
  // connection goes. Left in `route`, it would be released when this function ends. Without a
  // proxy the handle is null and nothing is attached.
  if (route->keep_alive) conn->keep_alive(std::move(route->keep_alive));
  co_return std::move(*conn);
}

void register_adapters(database::EngineRegistry& registry) {
  // One shared adapter for two kinds; the session still reports the right one, since `connect`
  // takes the kind from the config and not from the adapter.
  auto family = std::make_shared<const MySqlAdapter>();
  registry.add(ConnectionKind::MySQL, family);
  registry.add(ConnectionKind::MariaDB, family);
  registry.add<ManticoreAdapter>(ConnectionKind::ManticoreSearch);
}

}  // namespace velmorine::engines::mysql
