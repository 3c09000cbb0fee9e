// The ClickHouse kind's connect and test, and the SQL session of an open
// connection: the client behind the connection's lock, held for each whole
// statement, so database_sent is read and set by one statement at a time.
#include <engines/clickhouse/clickhouse.hpp>
#include <engines/clickhouse/query.hpp>

#include "options.hpp"

#include <database/locked_session.hpp>

namespace velmorine::engines::clickhouse {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

DatabaseError engine_error(const ClickHouseError& e) { return DatabaseError::of_client(e); }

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
  // ClickHouse refuses a second request on a session that is busy ("Session
  // is locked by a concurrent client"): batch statements run outside the
  // connection's session, in its database, and leave the session as it was.
  static Client batch_clone(const Client& client) { return sessionless_clickhouse_client(client); }

  static Result<Client, DatabaseError> client_of(ConnectionConfig config) {
    auto client = clickhouse_connect(clickhouse_options(std::move(config.get<ConnectionKind::ClickHouse>())));
    if (!client) return fail(engine_error(client.error()));
    return std::move(*client);
  }

  static constexpr std::string_view version_sql = clickhouse::version_sql;
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  registry.add<database::LockedAdapter<Traits>>(ConnectionKind::ClickHouse);
}

}  // namespace velmorine::engines::clickhouse
