// The SQL session of a Presto or Trino connection.
#include <engines/presto/presto.hpp>
#include <database/concurrent_batch.hpp>
#include <database/output_cursor.hpp>

namespace velmorine::engines::presto {

namespace {

using database::QueryCursor;
using database::RowCursor;

awaitable<Result<RowCursor, DatabaseError>> select_rows(StatementConnection conn, std::string sql) {
  auto out = co_await locked_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(StatementConnection conn, std::string sql) {
  auto out = co_await locked_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

// Each text a request of its own with the lock free in between; the
// transaction the server opens for the first one rides in the session
// headers. A failing text is followed by a roll-back, whose own failure
// replaces the text's.
awaitable<Result<void, DatabaseError>> run_transaction(StatementConnection conn, std::vector<std::string> sqls) {
  std::string begin = "START TRANSACTION;", rollback = "ROLLBACK;", commit = "COMMIT;";
  auto begun = co_await locked_execute(conn, std::move(begin));
  if (!begun) co_return fail(std::move(begun.error()));
  for (auto& sql : sqls) {
    auto done = co_await locked_execute(conn, std::move(sql));
    if (done) continue;
    auto rolled_back = co_await locked_execute(conn, std::move(rollback));
    if (!rolled_back) co_return fail(std::move(rolled_back.error()));
    co_return fail(std::move(done.error()));
  }
  co_return co_await locked_execute(conn, std::move(commit));
}

// The client is copied under the lock, which is then free again; the
// statements run concurrently, each on a further copy of its own, so the
// session changes their replies announce stay there.
awaitable<Result<void, DatabaseError>> run_own(StatementClient own, std::string sql) {
  auto out = co_await statement_query(own, std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  co_return Result<void, DatabaseError>();
}

awaitable<Result<void, DatabaseError>> run_batch_insert(StatementConnection conn, database::StatementSource statements) {
  auto& state = conn.state();
  std::optional<StatementClient> base;
  {
    auto guard = co_await state.mutex.lock();
    base.emplace(clone_client(state.client));
  }
  auto run = [base = std::move(*base)](std::string sql) { return run_own(clone_client(base), std::move(sql)); };
  co_return co_await database::run_concurrent_batch(std::move(statements), database::batch_statements_in_flight,
                                                    std::move(run));
}

class Session final : public database::SqlSession {
 public:
  explicit Session(StatementConnection conn) : conn_(std::move(conn)) {}

  connection_config::ConnectionKind kind() const override { return conn_.state().client.dialect->kind; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_rows(conn_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return locked_execute(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return run_transaction(conn_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return run_batch_insert(conn_, std::move(statements));
  }

 private:
  StatementConnection conn_;
};

}  // namespace

DatabaseError engine_error(const StatementError& e) { return DatabaseError::of_client(e); }

awaitable<Result<cell::QueryOutput, DatabaseError>> locked_query(StatementConnection conn, std::string sql) {
  auto& state = conn.state();
  auto guard = co_await state.mutex.lock();
  auto out = co_await statement_query(state.client, std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  co_return std::move(*out);
}

awaitable<Result<void, DatabaseError>> locked_execute(StatementConnection conn, std::string sql) {
  auto out = co_await locked_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return Result<void, DatabaseError>();
}

std::shared_ptr<database::SqlSession> statement_session(StatementConnection conn) {
  return std::make_shared<Session>(std::move(conn));
}

}  // namespace velmorine::engines::presto
