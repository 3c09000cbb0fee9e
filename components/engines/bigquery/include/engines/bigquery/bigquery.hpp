// BigQuery behind the engine interface. The client is a bundle of shared
// handles used without a lock; a transaction's texts run one after another
// (BigQuery over REST has no session transaction here) and stop at the first
// failure.
//
// The REST calls go to BigQuery's own endpoint, or to the origin in the
// environment variable VELMORINE_BIGQUERY_ENDPOINT (an emulator or a
// stand-in, as the tests use).
#pragma once

#include <engines/bigquery/client.hpp>
#include <connection_config/options.hpp>
#include <database/engine_registry.hpp>

namespace velmorine::engines::bigquery {

inline constexpr const char* test_sql = "SELECT 1;";

// Every request of the client ends once `abort` fires (EngineContext::abort).
awaitable<Result<BigQueryClient, database::DatabaseError>> bigquery_connect(
    connection_config::BigQueryConfig config, std::shared_ptr<runtime::AbortSignal> abort = nullptr);
awaitable<Result<void, database::DatabaseError>> bigquery_execute(std::string sql, BigQueryClient client);

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::bigquery
