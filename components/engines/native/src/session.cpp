// The SQL session of a driver connection. Driver errors reach the page with
// their own text (DatabaseError Engine).
#include <engines/native/native.hpp>
#include <database/output_cursor.hpp>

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

// Each statement through the execute routine; DuckDB runs them on a second
// connection of its own (qv_clone), closed when the batch ends.
awaitable<Result<void, DatabaseError>> batch_insert(SharedConnection conn, database::StatementSource statements) {
  SharedConnection target = conn;
  if (conn->flavor() == Flavor::DuckDb) {
    auto clone = duckdb_clone(*conn);
    if (!clone) co_return fail(session_error(clone.error()));
    target = std::move(*clone);
  }
  for (;;) {
    auto statement = statements();
    if (!statement) co_return Result<void, DatabaseError>{};
    std::string sql = std::move(*statement);
    auto done = co_await native_execute(target, std::move(sql));
    if (!done) co_return fail(session_error(done.error()));
  }
}

class NativeSession final : public database::SqlSession {
 public:
  NativeSession(ConnectionKind kind, SharedConnection conn) : kind_(kind), conn_(std::move(conn)) {}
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
    return native::batch_insert(conn_, std::move(statements));
  }

 private:
  ConnectionKind kind_;
  SharedConnection conn_;
};

}  // namespace

std::shared_ptr<database::SqlSession> native_session(ConnectionKind kind, SharedConnection conn) {
  return std::make_shared<NativeSession>(kind, std::move(conn));
}

}  // namespace velmorine::engines::native
