/*
 * Runs SQL text for the database layer on one Databricks session. Opening a connection wraps the
 * shared session handle in a SqlSession, whose calls go to coroutines that hold their own copy of
 * that handle. Statements reach databricks_execute_statement with the session's mutex held:
 * databricks_query locks for one statement, a transaction locks once for its whole sequence, and a
 * batch insert locks anew for each statement. Failures leave as DatabaseError through
 * engine_error, and results leave in the engine-neutral form that query_output builds.
 */
#include <engines/databricks/databricks.hpp>
#include <database/output_cursor.hpp>

#include <database/run.hpp>

namespace velmorine::engines::databricks {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::QueryCursor;
using database::RowCursor;

// The doubled backslashes leave `\n` for SQL to turn into a line break, so the answer is one cell
// of three lines. The coalesce calls matter because concat gives NULL as soon as one argument is
// NULL: without them a missing runtime version would blank the whole text instead of showing
// 'null'. split keeps the first word, so a version of `3.5.0 abc` shows as `3.5.0`.
const std::string version_sql =
    "SELECT concat(\n"
    "                'Apache Spark: ', split(version(), ' ')[0],\n"
    "                '\\n', \n"
    "                'Databricks Runtime: ', coalesce(current_version().dbr_version, 'null'),\n"
    "                '\\n',\n"
    "                'Databricks SQL: ', coalesce(current_version().dbsql_version, 'null')\n"
    "            ) AS info;";

namespace {

// Under a lock the caller holds.
awaitable<Result<cell::QueryOutput, DatabaseError>> run_locked(SessionState& state, std::string sql) {
  // databricks_query takes the lock itself, so code that already holds a guard comes through here
  // instead.
  auto out = co_await databricks_execute_statement(state.session, std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  co_return query_output(std::move(*out));
}

// One guard covers everything from BEGIN to COMMIT, so no other holder of this mutex can slip a
// statement into the transaction. An empty list still sends BEGIN and COMMIT, with nothing between
// them.
awaitable<Result<void, DatabaseError>> run_transaction(SessionHandle session, std::vector<std::string> sqls) {
  auto guard = co_await session->mutex.lock();
  // A lone statement is sent without BEGIN and COMMIT, one statement on the warehouse instead of
  // three.
  if (sqls.size() == 1) {
    auto done = co_await run_locked(*session, std::move(sqls.front()));
    if (!done) co_return fail(std::move(done.error()));
    co_return Result<void, DatabaseError>();
  }
  std::string begin = "BEGIN TRANSACTION", commit = "COMMIT TRANSACTION", rollback = "ROLLBACK TRANSACTION";
  auto begun = co_await run_locked(*session, std::move(begin));
  // A failed BEGIN opened nothing, so no roll-back follows it.
  if (!begun) co_return fail(std::move(begun.error()));
  // Stops at the first failure: when the second of three statements fails, the warehouse gets
  // BEGIN, the first, the second and ROLLBACK, and the third is not sent. `rollback` can be moved
  // from inside the loop because the function returns right after.
  for (auto& sql : sqls) {
    auto done = co_await run_locked(*session, std::move(sql));
    if (done) continue;
    // The statement's error is the one reported, whatever the roll-back does.
    (void)co_await run_locked(*session, std::move(rollback));
    co_return fail(std::move(done.error()));
  }
  auto committed = co_await run_locked(*session, std::move(commit));
  if (!committed) co_return fail(std::move(committed.error()));
  co_return Result<void, DatabaseError>();
}

// The lock is taken for each statement, after it is generated, so the
// window's other commands run between two statements of a long batch.
awaitable<Result<void, DatabaseError>> run_batch_insert(SessionHandle session, database::StatementSource statements) {
  // The source is asked until it gives nothing. No transaction is opened, so when a statement
  // fails the ones before it stay executed and the rest are not generated.
  while (auto sql = statements()) {
    auto guard = co_await session->mutex.lock();
    auto done = co_await run_locked(*session, std::move(*sql));
    if (!done) co_return fail(std::move(done.error()));
  }
  co_return Result<void, DatabaseError>();
}

// Passes on the rows alone; the columns, the affected count and the duration are dropped.
awaitable<Result<RowCursor, DatabaseError>> select_rows(SessionHandle session, std::string sql) {
  auto out = co_await databricks_query(std::move(session), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(SessionHandle session, std::string sql) {
  auto out = co_await databricks_query(std::move(session), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

awaitable<Result<void, DatabaseError>> execute_text(SessionHandle session, std::string sql) {
  auto out = co_await databricks_query(std::move(session), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return Result<void, DatabaseError>();
}

// The methods are plain functions, not coroutines: each copies session_ into the by-value
// parameter of a free coroutine, whose frame then keeps the session alive. The awaitable so needs
// nothing from this object, which would change if a method awaited by itself and used its members.
class Session final : public database::SqlSession {
 public:
  explicit Session(SessionHandle s) : session_(std::move(s)) {}
  ConnectionKind kind() const override { return ConnectionKind::Databricks; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_rows(session_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(session_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return execute_text(session_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return run_transaction(session_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return run_batch_insert(session_, std::move(statements));
  }

 private:
  SessionHandle session_;
};

awaitable<Result<DatabaseConnection, DatabaseError>> connect_session(ConnectionConfig config,
                                                                     std::shared_ptr<runtime::AbortSignal> abort) {
  auto session = co_await databricks_connect(std::move(config.get<ConnectionKind::Databricks>()), std::move(abort));
  if (!session) co_return fail(engine_error(session.error()));
  co_return DatabaseConnection{sql_session(std::move(*session)), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_session(ConnectionConfig config,
                                                                          std::shared_ptr<runtime::AbortSignal> abort) {
  auto session = co_await databricks_connect(std::move(config.get<ConnectionKind::Databricks>()), std::move(abort));
  if (!session) co_return fail(engine_error(session.error()));
  std::string sql = version_sql;
  // The handle moves into the query, so this coroutine holds no reference to the session while it
  // picks the version out of the rows.
  auto out = co_await databricks_query(std::move(*session), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  auto version = database::first_string_result(std::move(out->rows));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

}  // namespace

DatabaseError engine_error(const DatabricksError& e) { return DatabaseError::of_client(e); }

cell::QueryOutput query_output(StatementResult result) {
  cell::QueryOutput out;
  out.columns = std::move(result.columns);
  out.rows = std::move(result.rows);
  if (result.rows_affected) out.rows_affected = static_cast<std::uint64_t>(*result.rows_affected);
  // A missing duration becomes 0, while a missing affected count above stays unset.
  out.duration = result.duration.value_or(0);
  return out;
}

awaitable<Result<cell::QueryOutput, DatabaseError>> databricks_query(SessionHandle session, std::string sql) {
  // Declared outside the block so that it outlives the guard.
  StatementResult result;
  {
    auto guard = co_await session->mutex.lock();
    auto out = co_await databricks_execute_statement(session->session, std::move(sql));
    if (!out) co_return fail(engine_error(out.error()));
    result = std::move(*out);
  }
  // The lock is free again before the conversion.
  co_return query_output(std::move(result));
}

std::shared_ptr<database::SqlSession> sql_session(SessionHandle session) {
  return std::make_shared<Session>(std::move(session));
}

awaitable<Result<DatabaseConnection, DatabaseError>> DatabricksAdapter::connect(ConnectionConfig config,
                                                                                database::EngineContext context) const {
  return connect_session(std::move(config), std::move(context.abort));
}

awaitable<Result<std::optional<std::string>, DatabaseError>> DatabricksAdapter::test(ConnectionConfig config,
                                                                                     database::EngineContext context) const {
  return test_session(std::move(config), std::move(context.abort));
}

void register_adapters(database::EngineRegistry& registry) {
  registry.add<DatabricksAdapter>(ConnectionKind::Databricks);
}

}  // namespace velmorine::engines::databricks
