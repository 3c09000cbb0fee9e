// The connect and test of the Workers Analytics Engine kind.
#include <engines/workers_analytics_engine/workers_analytics_engine.hpp>

namespace velmorine::engines::workers_analytics_engine {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

Result<WorkersAnalyticsEngineClient, DatabaseError> client_for(ConnectionConfig config) {
  auto& record = config.get<ConnectionKind::WorkersAnalyticsEngine>();
  auto client = cloudflare_client_new(std::move(record.account_id), std::move(record.api_token));
  if (!client) return fail(DatabaseError::engine(client.error().message()));
  return std::move(*client);
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_analytics(ConnectionConfig config) {
  auto client = client_for(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  co_return DatabaseConnection{analytics_session(std::move(*client)), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_analytics(ConnectionConfig config) {
  auto client = client_for(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  std::string probe = "SELECT now() as _;";
  auto out = co_await workers_analytics_engine_query(std::move(*client), std::move(probe));
  if (!out) co_return fail(DatabaseError::engine(out.error().message()));
  co_return std::optional<std::string>();
}

class Adapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               database::EngineContext) const override {
    return connect_analytics(std::move(config));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    database::EngineContext) const override {
    return test_analytics(std::move(config));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  registry.add<Adapter>(ConnectionKind::WorkersAnalyticsEngine);
}

}  // namespace velmorine::engines::workers_analytics_engine
