// The connect and test of the MSSQL kind.
#include <engines/sqlserver/sqlserver.hpp>

#include <database/run.hpp>

namespace velmorine::engines::sqlserver {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

namespace {

// The client's settings, with the pool an integrated login's Kerberos steps run on.
SqlServerSettings settings_of(ConnectionConfig& config, EngineContext context) {
  // Moves the record out of the caller's config, which must hold the MSSQL kind and has no usable
  // record afterwards.
  auto settings = mssql_client_config(std::move(config.get<ConnectionKind::MSSQL>()));
  // These two come from the context, not from the record. The connection stores the settings, so a
  // client opened later, after a break or for a batch insert, gets them as well.
  settings.client.blocking_pool = context.blocking_pool;
  settings.client.abort = context.abort;
  return settings;
}

// The config is taken by value and so lives in the coroutine's frame, where settings_of can safely
// refer to it.
awaitable<Result<DatabaseConnection, DatabaseError>> connect_mssql(ConnectionConfig config, EngineContext context) {
  auto settings = settings_of(config, context);
  auto conn = co_await mssql_connect(std::move(settings));
  if (!conn) co_return fail(std::move(conn.error()));
  co_return DatabaseConnection{sqlserver_session(std::move(*conn)), nullptr};
}

// Makes a full connection, login and initial text included, so a fault in either fails the test
// before the version is asked for.
awaitable<Result<std::optional<std::string>, DatabaseError>> test_mssql(ConnectionConfig config, EngineContext context) {
  auto settings = settings_of(config, context);
  auto conn = co_await mssql_connect(std::move(settings));
  if (!conn) co_return fail(std::move(conn.error()));
  // Gives away the only handle, so the connection is not kept beyond the test.
  auto out = co_await mssql_query(std::move(*conn), "SELECT @@VERSION;");
  if (!out) co_return fail(std::move(out.error()));
  // mssql_query keeps just the first result set, here one row with one text cell; an answer
  // without leading text fails the test.
  auto version = database::first_string_result(std::move(out->rows));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

class SqlServerAdapter final : public database::EngineAdapter {
 public:
  // Both arguments are passed on by value, so the coroutine depends on nothing of this call.
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config, EngineContext context) const override {
    return connect_mssql(std::move(config), context);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext context) const override {
    return test_mssql(std::move(config), context);
  }
};

}  // namespace

// The kind must match the one settings_of takes from the config.
void register_adapters(database::EngineRegistry& registry) { registry.add<SqlServerAdapter>(ConnectionKind::MSSQL); }

}  // namespace velmorine::engines::sqlserver
