// The connect and test of the Rqlite kind.
#include <engines/rqlite/rqlite.hpp>

namespace velmorine::engines::rqlite {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

Result<RqliteClient, DatabaseError> client_for(ConnectionConfig config) {
  auto client = rqlite_connect(http::rqlite_options(std::move(config.get<ConnectionKind::Rqlite>())));
  if (!client) return fail(DatabaseError::engine(client.error().message()));
  return std::move(*client);
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_rqlite(ConnectionConfig config) {
  auto client = client_for(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  co_return DatabaseConnection{rqlite_session(std::move(*client)), nullptr};
}

// "SELECT 1" first; its failure ends the test before the status is asked for.
awaitable<Result<std::optional<std::string>, DatabaseError>> test_rqlite(ConnectionConfig config) {
  auto client = client_for(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  std::string probe_sql = "SELECT 1";
  auto probe = co_await rqlite_query(*client, std::move(probe_sql));
  if (!probe) co_return fail(DatabaseError::engine(probe.error().message()));
  auto version = co_await rqlite_version(*client);
  if (!version) co_return fail(DatabaseError::engine(version.error().message()));
  co_return std::optional<std::string>(std::move(*version));
}

class Adapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               database::EngineContext) const override {
    return connect_rqlite(std::move(config));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    database::EngineContext) const override {
    return test_rqlite(std::move(config));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) { registry.add<Adapter>(ConnectionKind::Rqlite); }

}  // namespace velmorine::engines::rqlite
