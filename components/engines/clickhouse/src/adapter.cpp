// The ClickHouse kind's connect and test, and the SQL session of an open
// connection: the client behind the connection's lock, held for each whole
// statement, so database_sent is read and set by one statement at a time.
#include <engines/clickhouse/clickhouse.hpp>
#include <engines/clickhouse/query.hpp>

#include <database/locked_session.hpp>
#include <database/run.hpp>

namespace velmorine::engines::clickhouse {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

DatabaseError engine_error(const ClickHouseError& e) { return DatabaseError::engine(e.message()); }

struct Traits {
  using Client = ClickHouseClient;
  static constexpr ConnectionKind kind = ConnectionKind::ClickHouse;

  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client& client, std::string sql) {
    auto out = co_await clickhouse_query(client, std::move(sql));
    if (!out) co_return fail(engine_error(out.error()));
    co_return std::move(*out);
  }

  // ClickHouse has no transactions over HTTP: the texts run in order and
  // the first failure stops them.
  static awaitable<Result<void, DatabaseError>> transaction(Client& client, std::vector<std::string> sqls) {
    for (auto& sql : sqls) {
      auto out = co_await clickhouse_query(client, std::move(sql));
      if (!out) co_return fail(engine_error(out.error()));
    }
    co_return Result<void, DatabaseError>();
  }

  static Client clone(const Client& client) { return clone_clickhouse_client(client); }
};

Result<ClickHouseClient, DatabaseError> client_of(ConnectionConfig config) {
  auto client = clickhouse_connect(http::clickhouse_options(std::move(config.get<ConnectionKind::ClickHouse>())));
  if (!client) return fail(engine_error(client.error()));
  return std::move(*client);
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_clickhouse(ConnectionConfig config) {
  auto client = client_of(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  co_return DatabaseConnection{std::make_shared<database::LockedSqlSession<Traits>>(std::move(*client)), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_clickhouse(ConnectionConfig config) {
  auto client = client_of(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  std::string sql = version_sql;
  auto out = co_await clickhouse_query(*client, std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  auto version = database::first_string_result(std::move(out->rows));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

class Adapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               database::EngineContext) const override {
    return connect_clickhouse(std::move(config));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    database::EngineContext) const override {
    return test_clickhouse(std::move(config));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) { registry.add<Adapter>(ConnectionKind::ClickHouse); }

}  // namespace velmorine::engines::clickhouse
