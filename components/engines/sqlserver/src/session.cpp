// The SQL session of a SQL Server connection.
#include <engines/sqlserver/sqlserver.hpp>

namespace velmorine::engines::sqlserver {

namespace {

using database::QueryCursor;
using database::RowCursor;

// Runs the statement and keeps only its rows: the column list and the duration of the output are
// dropped here. The connection and the text are taken by value, so they live in the coroutine's
// own frame while the query is suspended.
awaitable<Result<RowCursor, DatabaseError>> select_rows(SqlServerConnection conn, std::string sql) {
  auto out = co_await mssql_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return RowCursor(std::move(out->rows));
}

// The same round trip as select_rows, but the columns and the duration travel with the rows. The
// rows are moved into the cursor, and a failed query ends before any cursor exists.
awaitable<Result<QueryCursor, DatabaseError>> query_rows(SqlServerConnection conn, std::string sql) {
  auto out = co_await mssql_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return QueryCursor{std::move(out->columns), RowCursor(std::move(out->rows)), std::nullopt, out->duration};
}

// Keeps one connection for its whole life and passes conn_, never moved from, to a free function
// on each call. For select and query that is a copy in the coroutine's frame, so a pending
// awaitable does not refer back to the session.
class SqlServerSession final : public database::SqlSession {
 public:
  explicit SqlServerSession(SqlServerConnection conn) : conn_(std::move(conn)) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::MSSQL; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_rows(conn_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return mssql_execute(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return mssql_transaction(conn_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return mssql_batch_insert(conn_, std::move(statements));
  }

 private:
  SqlServerConnection conn_;
};

}  // namespace

std::shared_ptr<database::SqlSession> sqlserver_session(SqlServerConnection conn) {
  return std::make_shared<SqlServerSession>(std::move(conn));
}

}  // namespace velmorine::engines::sqlserver
