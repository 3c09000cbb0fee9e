// The four SQL dispatchers. Each visits the connection's engine; a new
// alternative of `DatabaseConnection` does not compile until every dispatcher
// has its row.
#include <database/run.hpp>
#include <database/postgres.hpp>
#include <database/sqlite.hpp>

namespace velmorine::database {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// SQLite's own calls take the connection's lock; select keeps only the rows.
awaitable<Result<cell::Rows, DatabaseError>> run_select(DatabaseConnection conn, std::string sql) {
  co_return co_await std::visit(
      Overloaded{[&](SqliteConnection& c) { return sqlite_select(c, std::move(sql)); },
                 [&](PostgresConnection& c) { return postgres_select(c, std::move(sql)); }},
      conn.engine);
}

// SQLite's query fills all four fields itself, its duration included.
awaitable<Result<cell::QueryOutput, DatabaseError>> run_query(DatabaseConnection conn, std::string sql) {
  co_return co_await std::visit(
      Overloaded{[&](SqliteConnection& c) { return sqlite_query(c, std::move(sql)); },
                 [&](PostgresConnection& c) { return postgres_query(c, std::move(sql)); }},
      conn.engine);
}

namespace {

awaitable<Result<RowCursor, DatabaseError>> sqlite_select_cursor(SqliteConnection conn, std::string sql) {
  auto rows = co_await sqlite_select(conn, std::move(sql));
  if (!rows) co_return fail(std::move(rows.error()));
  co_return RowCursor(std::move(*rows));
}

awaitable<Result<QueryCursor, DatabaseError>> sqlite_query_cursor(SqliteConnection conn, std::string sql) {
  auto out = co_await sqlite_query(conn, std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return QueryCursor{std::move(out->columns), RowCursor(std::move(out->rows)), out->rows_affected, out->duration};
}

}  // namespace

awaitable<Result<RowCursor, DatabaseError>> run_select_cursor(DatabaseConnection conn, std::string sql) {
  co_return co_await std::visit(
      Overloaded{[&](SqliteConnection& c) { return sqlite_select_cursor(c, std::move(sql)); },
                 [&](PostgresConnection& c) { return postgres_select_cursor(c, std::move(sql)); }},
      conn.engine);
}

awaitable<Result<QueryCursor, DatabaseError>> run_query_cursor(DatabaseConnection conn, std::string sql) {
  co_return co_await std::visit(
      Overloaded{[&](SqliteConnection& c) { return sqlite_query_cursor(c, std::move(sql)); },
                 [&](PostgresConnection& c) { return postgres_query_cursor(c, std::move(sql)); }},
      conn.engine);
}

// SQLite compiles the text as exactly one statement and refuses one that
// returns rows; PostgreSQL runs every statement of it.
awaitable<Result<void, DatabaseError>> run_execute(DatabaseConnection conn, std::string sql) {
  co_return co_await std::visit(
      Overloaded{[&](SqliteConnection& c) { return sqlite_execute(c, std::move(sql)); },
                 [&](PostgresConnection& c) { return postgres_execute(c, std::move(sql)); }},
      conn.engine);
}

awaitable<Result<void, DatabaseError>> run_transaction(DatabaseConnection conn, std::vector<std::string> sqls) {
  co_return co_await std::visit(
      Overloaded{[&](SqliteConnection& c) { return sqlite_transaction(c, std::move(sqls)); },
                 // What of the texts stays applied when one fails is the server's matter.
                 [&](PostgresConnection& c) {
                   return postgres_execute(c, concatenate_transaction_texts(std::move(sqls)));
                 }},
      conn.engine);
}

}  // namespace velmorine::database
