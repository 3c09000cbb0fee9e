// The connect and test of the MSSQL kind.
#include <engines/sqlserver/sqlserver.hpp>

#include <database/run.hpp>

namespace velmorine::engines::sqlserver {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

namespace {

awaitable<Result<DatabaseConnection, DatabaseError>> connect_mssql(ConnectionConfig config) {
  auto conn = co_await mssql_connect(mssql_client_config(std::move(config.get<ConnectionKind::MSSQL>())));
  if (!conn) co_return fail(std::move(conn.error()));
  co_return DatabaseConnection{sqlserver_session(std::move(*conn)), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_mssql(ConnectionConfig config) {
  auto conn = co_await mssql_connect(mssql_client_config(std::move(config.get<ConnectionKind::MSSQL>())));
  if (!conn) co_return fail(std::move(conn.error()));
  auto out = co_await mssql_query(std::move(*conn), "SELECT @@VERSION;");
  if (!out) co_return fail(std::move(out.error()));
  auto version = database::first_string_result(std::move(out->rows));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

class SqlServerAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config, EngineContext) const override {
    return connect_mssql(std::move(config));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext) const override {
    return test_mssql(std::move(config));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) { registry.add<SqlServerAdapter>(ConnectionKind::MSSQL); }

}  // namespace velmorine::engines::sqlserver
