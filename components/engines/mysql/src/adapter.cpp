// Connect and test of MySQL, MariaDB and Manticore Search.
#include <engines/mysql/mysql.hpp>

#include <database/builders.hpp>
#include <database/run.hpp>

namespace velmorine::engines::mysql {

namespace my = velmorine::mysql;
using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

namespace {

awaitable<Result<std::string, DatabaseError>> version_of(Result<my::MySqlOptions, DatabaseError> options,
                                                         bool manticore, std::string sql) {
  if (!options) co_return fail(std::move(options.error()));
  auto conn = co_await my::mysql_connect(std::move(*options), manticore);
  if (!conn) co_return fail(mysql_error(conn.error()));
  auto rows = co_await my::mysql_select(std::move(*conn), std::move(sql));
  if (!rows) co_return fail(mysql_error(rows.error()));
  co_return database::first_string_result(std::move(*rows));
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_with(Result<my::MySqlOptions, DatabaseError> options,
                                                                  bool manticore, ConnectionKind kind) {
  if (!options) co_return fail(std::move(options.error()));
  auto conn = co_await my::mysql_connect(std::move(*options), manticore);
  if (!conn) co_return fail(mysql_error(conn.error()));
  co_return DatabaseConnection{mysql_session(std::move(*conn), kind), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> optional_text(awaitable<Result<std::string, DatabaseError>> v) {
  auto text = co_await std::move(v);
  if (!text) co_return fail(std::move(text.error()));
  co_return std::optional<std::string>(std::move(*text));
}

class MySqlAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config, EngineContext context) const override {
    const ConnectionKind kind = config.kind();
    auto options = client_options(std::move(*config.options_if<connection_config::MySqlConfig>()), context.blocking_pool);
    return connect_with(std::move(options), false, kind);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config, EngineContext context) const override {
    return optional_text(mysql_version(std::move(*config.options_if<connection_config::MySqlConfig>()), context.blocking_pool));
  }
};

class ManticoreAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config, EngineContext context) const override {
    auto record = database::manticore_options(std::move(config.get<ConnectionKind::ManticoreSearch>()));
    return connect_with(client_options(std::move(record), context.blocking_pool), true, ConnectionKind::ManticoreSearch);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config, EngineContext context) const override {
    return optional_text(manticore_version(std::move(config.get<ConnectionKind::ManticoreSearch>()), context.blocking_pool));
  }
};

}  // namespace

awaitable<Result<std::string, DatabaseError>> mysql_version(connection_config::MySqlConfig record,
                                                            asio::thread_pool* blocking_pool) {
  return version_of(client_options(std::move(record), blocking_pool), false,
                    "SELECT CONCAT('v', VERSION(), ' ', @@version_comment);");
}

awaitable<Result<std::string, DatabaseError>> manticore_version(connection_config::ManticoreSearchConfig record,
                                                                asio::thread_pool* blocking_pool) {
  return version_of(client_options(database::manticore_options(std::move(record)), blocking_pool), true,
                    "SELECT CONCAT('Version: ', VERSION());");
}

void register_adapters(database::EngineRegistry& registry) {
  auto family = std::make_shared<const MySqlAdapter>();
  registry.add(ConnectionKind::MySQL, family);
  registry.add(ConnectionKind::MariaDB, family);
  registry.add<ManticoreAdapter>(ConnectionKind::ManticoreSearch);
}

}  // namespace velmorine::engines::mysql
