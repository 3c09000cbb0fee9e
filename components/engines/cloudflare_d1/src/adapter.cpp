// The Cloudflare D1 kind: a shared client, no lock. A transaction is one
// request, which D1 applies as a whole or not at all, never statement by
// statement.
#include <engines/cloudflare_d1/cloudflare_d1.hpp>

#include <database/shared_client_session.hpp>

namespace velmorine::engines::cloudflare_d1 {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseError;
using database::engine_result;

struct D1 {
  using Client = CloudflareD1Client;
  static constexpr ConnectionKind kind = ConnectionKind::CloudflareD1;
  // D1 takes fewer requests of one account at once than the other services.
  static constexpr std::size_t batch_in_flight = 20;

  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client c, std::string sql) {
    return engine_result(d1_query_rows(std::move(c), std::move(sql)));
  }
  static awaitable<Result<void, DatabaseError>> execute(Client c, std::string sql) {
    return engine_result(d1_execute(std::move(c), std::move(sql)));
  }
  static awaitable<Result<void, DatabaseError>> transaction(Client c, std::vector<std::string> sqls) {
    return engine_result(d1_batch(std::move(c), std::move(sqls)));
  }

  static Result<Client, DatabaseError> client_of(ConnectionConfig config) {
    auto client = cloudflare_api_client(std::move(config.get<ConnectionKind::CloudflareD1>()));
    if (!client) return fail(DatabaseError::of_client(client.error()));
    return std::move(*client);
  }
  static awaitable<Result<std::optional<std::string>, DatabaseError>> test(Client c) {
    std::string probe = "SELECT 1";
    auto out = co_await query(std::move(c), std::move(probe));
    if (!out) co_return fail(std::move(out.error()));
    co_return std::optional<std::string>();
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  registry.add<database::SharedClientAdapter<D1>>(D1::kind);
}

}  // namespace velmorine::engines::cloudflare_d1
