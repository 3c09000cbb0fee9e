// The Workers Analytics Engine kind: a shared client, no lock; queries only,
// and whatever would change data is refused before any request.
#include <engines/workers_analytics_engine/workers_analytics_engine.hpp>

#include <database/refusals.hpp>
#include <database/shared_client_session.hpp>

namespace velmorine::engines::workers_analytics_engine {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseError;
using database::engine_result;

// The policy that SharedClientAdapter is instantiated with: static members only and no state, so
// each call works on the client handed to it by value.
struct Analytics {
  using Client = WorkersAnalyticsEngineClient;
  static constexpr ConnectionKind kind = ConnectionKind::WorkersAnalyticsEngine;

  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client c, std::string sql) {
    // Not a coroutine itself: it moves both arguments on and returns the awaitable that
    // engine_result makes of the client's query.
    return engine_result(workers_analytics_engine_query(std::move(c), std::move(sql)));
  }
  static DatabaseError read_only() { return database::workers_analytics_engine_read_only(); }

  // config is this function's own copy, so the account id and token can be moved out of its
  // record.
  static Result<Client, DatabaseError> client_of(ConnectionConfig config) {
    auto& record = config.get<ConnectionKind::WorkersAnalyticsEngine>();
    auto client = cloudflare_client_new(std::move(record.account_id), std::move(record.api_token));
    if (!client) return fail(DatabaseError::of_client(client.error()));
    return std::move(*client);
  }
  static awaitable<Result<std::optional<std::string>, DatabaseError>> test(Client c) {
    // The probe's rows are dropped: success is an empty optional, and a failed query's error
    // passes through as it came.
    std::string probe = "SELECT now() as _;";
    auto out = co_await query(std::move(c), std::move(probe));
    if (!out) co_return fail(std::move(out.error()));
    co_return std::optional<std::string>();
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  registry.add<database::SharedClientAdapter<Analytics>>(Analytics::kind);
}

}  // namespace velmorine::engines::workers_analytics_engine
