// The connect and test of the Presto and Trino kinds: one adapter, each kind
// with its own dialect.
#include <engines/presto/presto.hpp>

#include <database/run.hpp>

namespace velmorine::engines::presto {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;

namespace {

// Every request of the client ends with the connection (or the test) it serves.
Result<StatementClient, DatabaseError> connect_client(const Dialect& dialect, ConnectionConfig config,
                                                      const std::shared_ptr<runtime::AbortSignal>& abort) {
  // The dialect's kind decides which alternative of the config is read, so the two must match; a
  // kind other than Trino takes the Presto branch.
  StatementSettings settings = dialect.kind == ConnectionKind::Trino
                                   ? settings_of(std::move(config.get<ConnectionKind::Trino>()))
                                   : settings_of(std::move(config.get<ConnectionKind::Presto>()));
  auto client = statement_connect(dialect, std::move(settings));
  if (!client) return fail(engine_error(client.error()));
  // Attached before the client is handed out, so no statement can be sent without the abort
  // signal.
  client->http.end_with(abort);
  return std::move(*client);
}

// Builds the client and sends nothing: a host that does not answer or a wrong password shows only
// with the first statement.
awaitable<Result<DatabaseConnection, DatabaseError>> connect_statement(const Dialect* dialect, ConnectionConfig config,
                                                                       std::shared_ptr<runtime::AbortSignal> abort) {
  auto client = connect_client(*dialect, std::move(config), abort);
  if (!client) co_return fail(std::move(client.error()));
  co_return DatabaseConnection{statement_session(StatementConnection(std::move(*client))), nullptr};
}

// Runs the dialect's version query on a client that belongs to this task alone, so the query goes
// straight to statement_query without the lock that the session's statements take.
awaitable<Result<std::optional<std::string>, DatabaseError>> test_statement(const Dialect* dialect,
                                                                            ConnectionConfig config,
                                                                            std::shared_ptr<runtime::AbortSignal> abort) {
  auto client = connect_client(*dialect, std::move(config), abort);
  if (!client) co_return fail(std::move(client.error()));
  std::string version_sql(dialect->version_sql);
  auto out = co_await statement_query(*client, std::move(version_sql));
  if (!out) co_return fail(engine_error(out.error()));
  // The version must come out as text; a reply that yields none fails the test although the
  // statement itself succeeded.
  auto version = database::first_string_result(std::move(out->rows));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

}  // namespace

// Not a coroutine itself: the task is that of a free function which takes the config and the
// signal by value and keeps the dialect's address, so it does not reach back into the adapter.
awaitable<Result<DatabaseConnection, DatabaseError>> StatementAdapter::connect(ConnectionConfig config,
                                                                               database::EngineContext context) const {
  return connect_statement(dialect_, std::move(config), std::move(context.abort));
}

awaitable<Result<std::optional<std::string>, DatabaseError>> StatementAdapter::test(ConnectionConfig config,
                                                                                    database::EngineContext context) const {
  return test_statement(dialect_, std::move(config), std::move(context.abort));
}

// Kind and dialect must agree in both lines, since connect_client reads the config by the
// dialect's kind.
void register_adapters(database::EngineRegistry& registry) {
  registry.add<StatementAdapter>(ConnectionKind::Presto, presto_dialect);
  registry.add<StatementAdapter>(ConnectionKind::Trino, trino_dialect);
}

}  // namespace velmorine::engines::presto
