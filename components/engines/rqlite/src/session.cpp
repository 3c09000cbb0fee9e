// The SQL session of an rqlite connection: no lock, every call one request
// on a copy of the client.
#include <engines/rqlite/rqlite.hpp>

#include <database/output_cursor.hpp>

namespace velmorine::engines::rqlite {

namespace {

using database::DatabaseError;
using database::QueryCursor;
using database::RowCursor;

// Only the text crosses over: the kind and the cause of the RqliteError end here.
DatabaseError engine_error(const RqliteError& e) { return DatabaseError::engine(e.message()); }

// The client and the text are taken by value, so they live in the coroutine's frame for as long as
// the request runs.
awaitable<Result<RowCursor, DatabaseError>> select_rows(RqliteClient client, std::string sql) {
  auto rows = co_await rqlite_select(std::move(client), std::move(sql));
  if (!rows) co_return fail(engine_error(rows.error()));
  co_return RowCursor(std::move(*rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(RqliteClient client, std::string sql) {
  auto out = co_await rqlite_query(std::move(client), std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

awaitable<Result<void, DatabaseError>> execute_text(RqliteClient client, std::string sql) {
  auto done = co_await rqlite_execute(std::move(client), std::move(sql));
  if (!done) co_return fail(engine_error(done.error()));
  co_return Result<void, DatabaseError>();
}

awaitable<Result<void, DatabaseError>> run_transaction(RqliteClient client, std::vector<std::string> sqls) {
  auto done = co_await rqlite_transaction(std::move(client), std::move(sqls));
  if (!done) co_return fail(engine_error(done.error()));
  co_return Result<void, DatabaseError>();
}

// Sends one request per statement and awaits it before pulling the next, until the source gives
// none. The first failure ends the loop; statements that already succeeded stay applied, since no
// transaction surrounds them.
awaitable<Result<void, DatabaseError>> run_batch_insert(RqliteClient client, database::StatementSource statements) {
  while (auto sql = statements()) {
    // The client is copied here, not moved, because the next turn of the loop needs it again.
    auto done = co_await rqlite_execute(client, std::move(*sql));
    if (!done) co_return fail(engine_error(done.error()));
  }
  co_return Result<void, DatabaseError>();
}

// Holds nothing but the client, which no method changes, so overlapping calls share no state that
// would need a lock.
class Session final : public database::SqlSession {
 public:
  explicit Session(RqliteClient client) : client_(std::move(client)) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::Rqlite; }
  // The overrides are plain functions that hand a copy of `client_` to a free coroutine. The
  // awaitable they return therefore does not refer to this object and may outlive the session.
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_rows(client_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(client_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return execute_text(client_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return run_transaction(client_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return run_batch_insert(client_, std::move(statements));
  }

 private:
  RqliteClient client_;
};

}  // namespace

// Takes over the client and cannot fail: making the session sends no request, so an unreachable
// server shows up at the first call.
std::shared_ptr<database::SqlSession> rqlite_session(RqliteClient client) {
  return std::make_shared<Session>(std::move(client));
}

}  // namespace velmorine::engines::rqlite
