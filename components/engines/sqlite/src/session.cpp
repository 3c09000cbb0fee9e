// The SQL session of the built-in engine. Each operation takes a clone of the
// connection handle, so it stays valid whatever happens to the session.
#include <engines/sqlite/sqlite.hpp>
#include <database/output_cursor.hpp>

namespace velmorine::engines::sqlite {

namespace {

using database::QueryCursor;
using database::RowCursor;

awaitable<Result<RowCursor, DatabaseError>> select_cursor(SqliteConnection conn, std::string sql) {
  auto rows = co_await sqlite_select(conn, std::move(sql));
  if (!rows) co_return fail(std::move(rows.error()));
  co_return RowCursor(std::move(*rows));
}

// SQLite's query fills all four fields itself, its duration included.
awaitable<Result<QueryCursor, DatabaseError>> query_cursor(SqliteConnection conn, std::string sql) {
  auto out = co_await sqlite_query(conn, std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

// One statement after another on the shared connection; each is generated
// only after the previous one ran.
awaitable<Result<void, DatabaseError>> batch_insert(SqliteConnection conn, database::StatementSource statements) {
  for (;;) {
    auto statement = statements();
    if (!statement) co_return Result<void, DatabaseError>{};
    std::string sql = std::move(*statement);
    auto done = co_await sqlite_execute(conn, std::move(sql));
    if (!done) co_return fail(std::move(done.error()));
  }
}

class SqliteSession final : public database::SqlSession {
 public:
  explicit SqliteSession(SqliteConnection conn) : conn_(std::move(conn)) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::SQLite; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_cursor(conn_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_cursor(conn_, std::move(sql));
  }
  // The text compiles as exactly one statement; one that returns rows is refused.
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return sqlite_execute(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return sqlite_transaction(conn_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return sqlite::batch_insert(conn_, std::move(statements));
  }

 private:
  SqliteConnection conn_;
};

}  // namespace

std::shared_ptr<database::SqlSession> sqlite_session(SqliteConnection conn) {
  return std::make_shared<SqliteSession>(std::move(conn));
}

}  // namespace velmorine::engines::sqlite
