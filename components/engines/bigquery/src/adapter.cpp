/*
 * Connects BigQuery to the engine interface: the registered adapter turns a connection config into
 * a client and wraps it in a session, whose calls all end in bigquery_query. Rows come back as a
 * row or query cursor, or are dropped where only success matters. Client errors become
 * DatabaseError here, on the way out. The session keeps nothing but its client, and each operation
 * gets a copy, so operations share the token and HTTP connections but no statement state.
 */
#include <engines/bigquery/bigquery.hpp>
#include <database/concurrent_batch.hpp>
#include <database/output_cursor.hpp>
#include <engines/bigquery/query.hpp>

#include <cstdlib>

namespace velmorine::engines::bigquery {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;
using database::QueryCursor;
using database::RowCursor;

// Failures of bigquery_query and of the connection steps pass through here, so callers above this
// layer see DatabaseError only.
DatabaseError engine_error(const BigQueryError& e) { return DatabaseError::of_client(e); }

// Read on each connect, so a changed environment affects later connections and leaves open ones
// alone. A variable set to empty text counts as unset.
std::string api_origin() {
  const char* endpoint = std::getenv("VELMORINE_BIGQUERY_ENDPOINT");
  // The text is copied because the pointer from getenv may stop being valid once the environment
  // changes.
  return endpoint && *endpoint ? std::string(endpoint) : std::string(default_api_origin);
}

awaitable<Result<cell::QueryOutput, DatabaseError>> query_output(BigQueryClient client, std::string sql) {
  auto out = co_await bigquery_query(std::move(sql), std::move(client));
  if (!out) co_return fail(engine_error(out.error()));
  co_return std::move(*out);
}

// Keeps only the rows of the output; query_rows hands the whole output on for callers that need
// more than rows.
awaitable<Result<RowCursor, DatabaseError>> select_rows(BigQueryClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(BigQueryClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

// Runs the texts in order, each awaited before the next starts. Nothing undoes earlier work: if
// the third of five fails, the first two stay applied and the last two are not sent. An empty list
// succeeds.
awaitable<Result<void, DatabaseError>> run_list(BigQueryClient client, std::vector<std::string> sqls) {
  for (auto& sql : sqls) {
    // The client is copied for each statement since the loop needs it again, while each text is
    // used once and can be moved.
    auto done = co_await bigquery_execute(std::move(sql), client);
    if (!done) co_return fail(std::move(done.error()));
  }
  co_return Result<void, DatabaseError>();
}

// The statements run concurrently, each on a copy of the client (which
// shares the token and the HTTP connections).
awaitable<Result<void, DatabaseError>> run_batch(BigQueryClient client, database::StatementSource statements) {
  // bigquery_execute takes both arguments by value, so a started statement owns its text and
  // client and does not depend on this lambda staying alive.
  auto run = [client = std::move(client)](std::string sql) { return bigquery_execute(std::move(sql), client); };
  return database::run_concurrent_batch(std::move(statements), database::batch_statements_in_flight, std::move(run));
}

// An open connection as the engine layer sees it. The methods are plain functions that pass
// client_ by value to coroutines, so an operation under way holds its own handles and does not
// refer back to the session object.
class Session final : public database::SqlSession {
 public:
  explicit Session(BigQueryClient client) : client_(std::move(client)) {}
  ConnectionKind kind() const override { return ConnectionKind::BigQuery; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_rows(client_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(client_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return bigquery_execute(std::move(sql), client_);
  }
  // The texts are sent as separate statements, so this gives order and a stop at the first
  // failure, not atomicity.
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return run_list(client_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return run_batch(client_, std::move(statements));
  }

 private:
  BigQueryClient client_;
};

awaitable<Result<DatabaseConnection, DatabaseError>> connect_bigquery(ConnectionConfig config,
                                                                      std::shared_ptr<runtime::AbortSignal> abort) {
  // The config must be of the BigQuery kind, as the registry key in register_adapters implies. It
  // is this coroutine's own copy, so its parts can be moved out.
  auto client = co_await bigquery_connect(std::move(config.get<ConnectionKind::BigQuery>()), std::move(abort));
  if (!client) co_return fail(std::move(client.error()));
  co_return DatabaseConnection{std::make_shared<Session>(std::move(*client)), nullptr};
}

// BigQuery has no version text: a test that runs its statement answers none.
awaitable<Result<std::optional<std::string>, DatabaseError>> test_bigquery(ConnectionConfig config,
                                                                           std::shared_ptr<runtime::AbortSignal> abort) {
  auto client = co_await bigquery_connect(std::move(config.get<ConnectionKind::BigQuery>()), std::move(abort));
  if (!client) co_return fail(std::move(client.error()));
  std::string sql = test_sql;
  // Connecting proves only that the key yields a token and that a project is known. Running a
  // statement also shows that the project accepts queries with that token.
  auto out = co_await bigquery_query(std::move(sql), std::move(*client));
  if (!out) co_return fail(engine_error(out.error()));
  co_return std::optional<std::string>();
}

// Holds no state: each connect or test builds a new client from its config, and of the context
// only the abort signal is used.
class Adapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               database::EngineContext context) const override {
    return connect_bigquery(std::move(config), std::move(context.abort));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    database::EngineContext context) const override {
    return test_bigquery(std::move(config), std::move(context.abort));
  }
};

}  // namespace

// Turns the config into a client that already holds a token. A missing key is reported before any
// request is sent; the other failures come from new_bigquery_client.
awaitable<Result<BigQueryClient, DatabaseError>> bigquery_connect(connection_config::BigQueryConfig config,
                                                                  std::shared_ptr<runtime::AbortSignal> abort) {
  // The config must hold the JSON key form of authentication; std::get throws
  // std::bad_variant_access for another alternative.
  auto& auth = std::get<connection_config::BigQueryJsonKeyAuth>(config.auth);
  if (!auth.content) co_return fail(engine_error(BigQueryError::of(BigQueryError::Kind::MissingJsonKey)));
  std::string key = std::move(*auth.content);
  std::string origin = api_origin();
  auto client = co_await new_bigquery_client(std::move(key), std::move(config.project_id), std::move(config.dataset),
                                             std::move(origin), std::move(abort));
  if (!client) co_return fail(engine_error(client.error()));
  co_return std::move(*client);
}

// Runs the text like a query and drops its output, so the query's default limits apply here too.
awaitable<Result<void, DatabaseError>> bigquery_execute(std::string sql, BigQueryClient client) {
  auto out = co_await bigquery_query(std::move(sql), std::move(client));
  if (!out) co_return fail(engine_error(out.error()));
  co_return Result<void, DatabaseError>();
}

void register_adapters(database::EngineRegistry& registry) { registry.add<Adapter>(ConnectionKind::BigQuery); }

}  // namespace velmorine::engines::bigquery
