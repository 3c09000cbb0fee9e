// The connect and test of the Cloudflare D1 kind.
#include <engines/cloudflare_d1/cloudflare_d1.hpp>

namespace velmorine::engines::cloudflare_d1 {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

Result<CloudflareD1Client, DatabaseError> client_for(ConnectionConfig config) {
  auto client = cloudflare_api_client(std::move(config.get<ConnectionKind::CloudflareD1>()));
  if (!client) return fail(DatabaseError::engine(client.error().message()));
  return std::move(*client);
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_d1(ConnectionConfig config) {
  auto client = client_for(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  co_return DatabaseConnection{d1_session(std::move(*client)), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_d1(ConnectionConfig config) {
  auto client = client_for(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  std::string probe = "SELECT 1";
  auto out = co_await d1_query_rows(std::move(*client), std::move(probe));
  if (!out) co_return fail(DatabaseError::engine(out.error().message()));
  co_return std::optional<std::string>();
}

class Adapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               database::EngineContext) const override {
    return connect_d1(std::move(config));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    database::EngineContext) const override {
    return test_d1(std::move(config));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) { registry.add<Adapter>(ConnectionKind::CloudflareD1); }

}  // namespace velmorine::engines::cloudflare_d1
