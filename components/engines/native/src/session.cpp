// The SQL session of a driver connection. Driver errors reach the page with
// their own text (DatabaseError Engine).
#include <engines/native/native.hpp>
#include <database/output_cursor.hpp>
#include <runtime/blocking.hpp>

namespace velmorine::engines::native {

namespace {

using connection_config::ConnectionKind;
using database::QueryCursor;
using database::RowCursor;

DatabaseError session_error(const DriverError& e) { return DatabaseError::engine(e.message()); }

awaitable<Result<QueryCursor, DatabaseError>> query_cursor(SharedConnection conn, std::string sql) {
  auto out = co_await native_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(session_error(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

awaitable<Result<RowCursor, DatabaseError>> select_cursor(SharedConnection conn, std::string sql) {
  auto out = co_await native_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(session_error(out.error()));
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<void, DatabaseError>> execute(SharedConnection conn, std::string sql) {
  auto done = co_await native_execute(std::move(conn), std::move(sql));
  if (!done) co_return fail(session_error(done.error()));
  co_return Result<void, DatabaseError>{};
}

awaitable<Result<void, DatabaseError>> transaction(SharedConnection conn, std::vector<std::string> sqls) {
  auto done = co_await native_transaction(std::move(conn), std::move(sqls));
  if (!done) co_return fail(session_error(done.error()));
  co_return Result<void, DatabaseError>{};
}

// One statement after another through the execute routine, each generated
// only when the previous one has succeeded.
awaitable<Result<void, DatabaseError>> statements_in_turn(SharedConnection conn, database::StatementSource statements) {
  for (;;) {
    auto statement = statements();
    if (!statement) co_return Result<void, DatabaseError>{};
    std::string sql = std::move(*statement);
    auto done = co_await native_execute(conn, std::move(sql));
    if (!done) co_return fail(session_error(done.error()));
  }
}

// DuckDB's batch runs on a second connection of its own (qv_clone), which no
// other command sees: generating and sending the statements both happen in
// one step on the blocking pool, so a long batch holds no worker, and the
// second connection is closed inside that step however it ends.
awaitable<Result<void, DatabaseError>> duckdb_batch_insert(SharedConnection conn, database::StatementSource statements,
                                                           asio::thread_pool* pool) {
  auto clone = duckdb_clone(*conn);
  if (!clone) co_return fail(session_error(clone.error()));
  auto step = [second = std::move(*clone), statements = std::move(statements)]() mutable -> Result<void, DriverError> {
    const SharedConnection own = std::move(second);
    while (auto sql = statements())
      if (auto done = execute_locked(*own, *sql); !done) return done;
    return {};
  };
  if (!pool) {
    // Only tests run without a pool; the step then runs on the calling task.
    auto done = step();
    if (!done) co_return fail(session_error(done.error()));
    co_return Result<void, DatabaseError>{};
  }
  auto ran = co_await runtime::run_blocking(*pool, std::move(step));
  if (!ran) co_return fail(DatabaseError::blocking_task(ran.error().detail));
  if (!*ran) co_return fail(session_error(ran->error()));
  co_return Result<void, DatabaseError>{};
}

awaitable<Result<void, DatabaseError>> batch_insert(SharedConnection conn, database::StatementSource statements,
                                                    asio::thread_pool* pool) {
  if (conn->flavor() == Flavor::DuckDb) return duckdb_batch_insert(std::move(conn), std::move(statements), pool);
  return statements_in_turn(std::move(conn), std::move(statements));
}

class NativeSession final : public database::SqlSession {
 public:
  NativeSession(ConnectionKind kind, SharedConnection conn, asio::thread_pool* pool)
      : kind_(kind), conn_(std::move(conn)), pool_(pool) {}
  ConnectionKind kind() const override { return kind_; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_cursor(conn_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_cursor(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return native::execute(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return native::transaction(conn_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return native::batch_insert(conn_, std::move(statements), pool_);
  }

 private:
  ConnectionKind kind_;
  SharedConnection conn_;
  asio::thread_pool* pool_;
};

}  // namespace

std::shared_ptr<database::SqlSession> native_session(ConnectionKind kind, SharedConnection conn,
                                                     asio::thread_pool* blocking_pool) {
  return std::make_shared<NativeSession>(kind, std::move(conn), blocking_pool);
}

}  // namespace velmorine::engines::native
