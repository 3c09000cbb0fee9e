// Each dispatcher hands the text to the connection's SQL session; a
// connection without one is a key-value store's, which takes no SQL.
#include <database/refusals.hpp>
#include <database/run.hpp>

namespace velmorine::database {

// Reads the whole result into memory: the cursor from run_select_cursor is drained by
// collect_rows, and an error from either step is the answer.
awaitable<Result<cell::Rows, DatabaseError>> run_select(DatabaseConnection conn, std::string sql) {
  auto cursor = co_await run_select_cursor(std::move(conn), std::move(sql));
  if (!cursor) co_return fail(std::move(cursor.error()));
  co_return collect_rows(std::move(*cursor));
}

// `conn` is taken by value, so the coroutine frame holds the session while the engine answers;
// release() counts that handle to tell that a command still uses the connection.
awaitable<Result<RowCursor, DatabaseError>> run_select_cursor(DatabaseConnection conn, std::string sql) {
  if (!conn.sql) co_return fail(key_value_refusal());
  co_return co_await conn.sql->select(std::move(sql));
}

awaitable<Result<QueryCursor, DatabaseError>> run_query_cursor(DatabaseConnection conn, std::string sql) {
  if (!conn.sql) co_return fail(key_value_refusal());
  co_return co_await conn.sql->query(std::move(sql));
}

// `sink` is held by reference across the await, so it must outlive the returned awaitable.
awaitable<Result<void, DatabaseError>> run_select_into(DatabaseConnection conn, std::string sql, RowSink& sink) {
  if (!conn.sql) co_return fail(key_value_refusal());
  co_return co_await conn.sql->select_into(std::move(sql), sink);
}

awaitable<Result<QueryEnd, DatabaseError>> run_query_into(DatabaseConnection conn, std::string sql, RowSink& sink) {
  if (!conn.sql) co_return fail(key_value_refusal());
  co_return co_await conn.sql->query_into(std::move(sql), sink);
}

awaitable<Result<void, DatabaseError>> run_execute(DatabaseConnection conn, std::string sql) {
  if (!conn.sql) co_return fail(key_value_refusal());
  co_return co_await conn.sql->execute(std::move(sql));
}

awaitable<Result<void, DatabaseError>> run_transaction(DatabaseConnection conn, std::vector<std::string> sqls) {
  if (!conn.sql) co_return fail(key_value_refusal());
  co_return co_await conn.sql->transaction(std::move(sqls));
}

awaitable<Result<void, DatabaseError>> run_batch_insert(DatabaseConnection conn, StatementSource statements) {
  if (!conn.sql) co_return fail(key_value_refusal());
  co_return co_await conn.sql->batch_insert(std::move(statements));
}

// The cursor lends a row only until its next call, so the sink gets it before the loop goes on. On
// a failure the rows already handed over stay in the sink.
Result<void, DatabaseError> drain_into(RowCursor& cursor, RowSink& sink) {
  for (;;) {
    auto row = cursor.next();
    if (!row) return fail(std::move(row.error()));
    if (!*row) return {};
    sink.add_row(**row);
  }
}

// There are two levels to check: an empty `row` is an error, a null pointer inside it is the end.
// size() only sets the reservation; the loop does not depend on it.
Result<cell::Rows, DatabaseError> collect_rows(RowCursor cursor) {
  cell::Rows rows;
  rows.reserve(cursor.size());
  for (;;) {
    auto row = cursor.next();
    if (!row) return fail(std::move(row.error()));
    if (!*row) return rows;
    rows.push_back(**row);
  }
}

}  // namespace velmorine::database
