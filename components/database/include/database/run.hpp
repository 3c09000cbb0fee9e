// The SQL dispatchers: one SQL text (or a list of them, for a transaction) on
// a clone of a window's connection, sent to whichever engine the connection
// holds. Texts reach the engines as they arrive: never split, trimmed or
// classified here, and a connection's read-only setting plays no part (it is
// what its connect step arranged that protects it).
//
//   run_select       the rows alone
//   run_query        the whole QueryOutput (columns, rows, rows_affected, duration)
//   run_select_cursor, run_query_cursor
//                    the same with the rows behind a cursor, for a caller that
//                    writes them out one by one (PostgreSQL decodes each row
//                    only when it is read; other engines hand over their cells)
//   run_execute      success or the error; the engine's output is dropped
//   run_transaction  the texts as one unit, in the engine's own form of one
//
// No dispatcher holds the registry lock; each engine row takes the lock of
// its own client for the whole exchange where it has one.
#pragma once

#include <database/connection.hpp>
#include <database/errors.hpp>
#include <database/row_cursor.hpp>
#include <cell/query_output.hpp>
#include <runtime/result.hpp>

#include <string>
#include <vector>

namespace velmorine::database {

awaitable<Result<cell::Rows, DatabaseError>> run_select(DatabaseConnection conn, std::string sql);
awaitable<Result<cell::QueryOutput, DatabaseError>> run_query(DatabaseConnection conn, std::string sql);
awaitable<Result<RowCursor, DatabaseError>> run_select_cursor(DatabaseConnection conn, std::string sql);
awaitable<Result<QueryCursor, DatabaseError>> run_query_cursor(DatabaseConnection conn, std::string sql);
awaitable<Result<void, DatabaseError>> run_execute(DatabaseConnection conn, std::string sql);
awaitable<Result<void, DatabaseError>> run_transaction(DatabaseConnection conn, std::vector<std::string> sqls);

// The refusals that the read-only services (for execute, transactions and
// batch inserts) and the key-value connections (for any SQL) answer without
// contacting anything.
DatabaseError workers_analytics_engine_read_only();
DatabaseError r2sql_read_only();
DatabaseError key_value_refusal();

// The one text that the PostgreSQL family and SQL Server receive for a
// transaction: the texts in order with nothing inserted between them.
std::string concatenate_transaction_texts(std::vector<std::string> sqls);

}  // namespace velmorine::database
