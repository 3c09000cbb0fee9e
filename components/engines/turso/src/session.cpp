// The SQL session of a remote Turso database: no lock, every call its own
// pipeline on a copy of the client.
#include <engines/turso/turso.hpp>

#include <database/output_cursor.hpp>

namespace velmorine::engines::turso {

namespace {

using database::DatabaseError;
using database::QueryCursor;
using database::RowCursor;

DatabaseError engine_error(const TursoRemoteError& e) { return DatabaseError::engine(e.message()); }

awaitable<Result<cell::QueryOutput, DatabaseError>> query_output(TursoRemoteClient client, std::string sql) {
  auto out = co_await turso_remote_query(std::move(client), std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  co_return std::move(*out);
}

awaitable<Result<RowCursor, DatabaseError>> select_rows(TursoRemoteClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(TursoRemoteClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

awaitable<Result<void, DatabaseError>> execute_text(TursoRemoteClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return Result<void, DatabaseError>();
}

awaitable<Result<void, DatabaseError>> run_transaction(TursoRemoteClient client, std::vector<std::string> sqls) {
  auto done = co_await turso_remote_transaction(std::move(client), std::move(sqls));
  if (!done) co_return fail(engine_error(done.error()));
  co_return Result<void, DatabaseError>();
}

awaitable<Result<void, DatabaseError>> run_batch_insert(TursoRemoteClient client, database::StatementSource statements) {
  while (auto sql = statements()) {
    auto done = co_await query_output(client, std::move(*sql));
    if (!done) co_return fail(std::move(done.error()));
  }
  co_return Result<void, DatabaseError>();
}

class Session final : public database::SqlSession {
 public:
  explicit Session(TursoRemoteClient client) : client_(std::move(client)) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::Turso; }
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
  TursoRemoteClient client_;
};

}  // namespace

std::shared_ptr<database::SqlSession> remote_session(TursoRemoteClient client) {
  return std::make_shared<Session>(std::move(client));
}

}  // namespace velmorine::engines::turso
