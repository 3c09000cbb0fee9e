// The connect and test of the three kinds of the family. The client's key
// derivation (SCRAM) runs on the runtime's blocking pool the context lends.
#include <engines/postgres/postgres.hpp>

namespace velmorine::engines::postgres {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

Result<pgsq::PgsqConfig, DatabaseError> postgres_client_config(ConnectionConfig config, EngineContext context) {
  auto client = config.kind() == ConnectionKind::QuestDB
                    ? questdb_client_config(std::move(config.get<ConnectionKind::QuestDB>()))
                    : load_client_identity(std::move(*config.options_if<connection_config::PostgresConfig>()),
                                           config.kind() == ConnectionKind::PostgreSQL ? postgres_default_port
                                                                                       : cockroachdb_default_port);
  if (client) {
    client->blocking_pool = context.blocking_pool;
    client->abort = context.abort;
  }
  return client;
}

namespace {

awaitable<Result<DatabaseConnection, DatabaseError>> connect_family(ConnectionConfig config, EngineContext context) {
  const auto kind = config.kind();
  auto client = postgres_client_config(std::move(config), context);
  if (!client) co_return fail(std::move(client.error()));
  auto conn = co_await postgres_open(std::move(*client));
  if (!conn) co_return fail(std::move(conn.error()));
  co_return DatabaseConnection{postgres_session(std::move(*conn), kind), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_family(ConnectionConfig config,
                                                                         EngineContext context) {
  auto client = postgres_client_config(std::move(config), context);
  if (!client) co_return fail(std::move(client.error()));
  auto version = co_await postgres_version(std::move(*client));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

class PostgresAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext context) const override {
    return connect_family(std::move(config), context);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext context) const override {
    return test_family(std::move(config), context);
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  for (auto kind : {ConnectionKind::PostgreSQL, ConnectionKind::CockroachDB, ConnectionKind::QuestDB})
    registry.add<PostgresAdapter>(kind);
}

}  // namespace velmorine::engines::postgres
