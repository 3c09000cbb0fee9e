// The connect and test of the R2 SQL kind.
#include <engines/r2sql/r2sql.hpp>

namespace velmorine::engines::r2sql {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

Result<R2SqlClient, DatabaseError> client_for(ConnectionConfig config) {
  auto& record = config.get<ConnectionKind::R2Sql>();
  auto client = r2sql_client_new(std::move(record.account_id), std::move(record.bucket_name), std::move(record.api_token));
  if (!client) return fail(DatabaseError::engine(client.error().message()));
  return std::move(*client);
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_r2sql(ConnectionConfig config) {
  auto client = client_for(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  co_return DatabaseConnection{r2sql_session(std::move(*client)), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_r2sql(ConnectionConfig config) {
  auto client = client_for(std::move(config));
  if (!client) co_return fail(std::move(client.error()));
  std::string probe = "SHOW NAMESPACES;";
  auto out = co_await r2sql_query(std::move(*client), std::move(probe));
  if (!out) co_return fail(DatabaseError::engine(out.error().message()));
  co_return std::optional<std::string>();
}

class Adapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               database::EngineContext) const override {
    return connect_r2sql(std::move(config));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    database::EngineContext) const override {
    return test_r2sql(std::move(config));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) { registry.add<Adapter>(ConnectionKind::R2Sql); }

}  // namespace velmorine::engines::r2sql
