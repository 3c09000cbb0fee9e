// The SQL commands' way onto a window's connection: one SQL text (or a list of
// them, for a transaction) on a clone of the connection, handed to its SQL
// session. A key-value store's connection has none and refuses every one of
// them (`key_value_refusal`) without contacting anything.
//
//   run_select       the rows alone
//   run_select_cursor, run_query_cursor
//                    the rows, or the whole answer (columns, rows,
//                    rows_affected, duration), with the rows behind a cursor,
//                    for a caller that writes them out one by one
//   run_select_into, run_query_into
//                    the same with each row handed to a sink, as the engine
//                    produces it where it can
//   run_execute      success or the error; the engine's output is dropped
//   run_transaction  the texts as one unit, in the engine's own form of one
//   run_batch_insert the generated statements, one after another
//
// None holds the registry lock; a session takes its own lock where it has one.
#pragma once

#include <database/connection.hpp>
#include <database/errors.hpp>
#include <database/row_cursor.hpp>
#include <database/row_sink.hpp>
#include <cell/query_output.hpp>
#include <runtime/result.hpp>

#include <string>
#include <vector>

namespace velmorine::database {

awaitable<Result<cell::Rows, DatabaseError>> run_select(DatabaseConnection conn, std::string sql);
awaitable<Result<RowCursor, DatabaseError>> run_select_cursor(DatabaseConnection conn, std::string sql);
awaitable<Result<QueryCursor, DatabaseError>> run_query_cursor(DatabaseConnection conn, std::string sql);
awaitable<Result<void, DatabaseError>> run_select_into(DatabaseConnection conn, std::string sql, RowSink& sink);
awaitable<Result<QueryEnd, DatabaseError>> run_query_into(DatabaseConnection conn, std::string sql, RowSink& sink);
awaitable<Result<void, DatabaseError>> run_execute(DatabaseConnection conn, std::string sql);
awaitable<Result<void, DatabaseError>> run_transaction(DatabaseConnection conn, std::vector<std::string> sqls);
awaitable<Result<void, DatabaseError>> run_batch_insert(DatabaseConnection conn, StatementSource statements);

// Hands every row of a cursor to `sink`; the cursor's failure if a row fails.
Result<void, DatabaseError> drain_into(RowCursor& cursor, RowSink& sink);

// The rows of a cursor, all converted; the cursor's failure if a row fails.
Result<cell::Rows, DatabaseError> collect_rows(RowCursor cursor);

// The text of the first cell of the first row; anything else fails as an I/O
// error "Received no result of type 'String'".
Result<std::string, DatabaseError> first_string_result(cell::Rows rows);

}  // namespace velmorine::database
