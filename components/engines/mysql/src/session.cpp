// The SQL session of the MySQL family. Every operation takes a clone of the
// connection handle, so it stays valid whatever happens to the session.
#include <engines/mysql/mysql.hpp>
#include <database/output_cursor.hpp>

#include "text_row_source.hpp"

namespace velmorine::engines::mysql {
namespace {

namespace my = velmorine::mysql;
using database::QueryCursor;
using database::RowCursor;

// The cursor takes over the finished result, so a bad statement fails here and not at the first
// row.
awaitable<Result<RowCursor, DatabaseError>> select_cursor(my::MySqlConnection conn, std::string sql) {
  auto rows = co_await my::mysql_select(std::move(conn), std::move(sql));
  if (!rows) co_return fail(mysql_error(rows.error()));
  co_return RowCursor(std::move(*rows));
}

// Like `select_cursor`, but with the columns, the affected count and the duration beside the rows.
// The rows are still in the server's text form and get converted one by one as the cursor moves.
awaitable<Result<QueryCursor, DatabaseError>> query_cursor(my::MySqlConnection conn, std::string sql) {
  auto out = co_await my::mysql_run_text_query(std::move(conn), std::move(sql));
  if (!out) co_return fail(mysql_error(out.error()));
  co_return QueryCursor{std::move(out->columns), text_row_cursor(std::move(out->rows)), out->rows_affected,
                        out->duration};
}

// The rows go to the sink as the client library reads them.
awaitable<Result<void, DatabaseError>> select_into(my::MySqlConnection conn, std::string sql, database::RowSink& sink) {
  // The callback refers to the caller's sink, so the sink has to stay alive until this coroutine
  // has finished. A failure does not take back rows already added.
  auto done = co_await my::mysql_select_into(std::move(conn), std::move(sql),
                                             [&sink](const cell::Row& row) { sink.add_row(row); });
  if (!done) co_return fail(mysql_error(done.error()));
  co_return Result<void, DatabaseError>{};
}

// The columns and counts come back only at the end, after the rows have gone to the sink. The sink
// must outlive the awaitable, as in `select_into`.
awaitable<Result<database::QueryEnd, DatabaseError>> query_into(my::MySqlConnection conn, std::string sql,
                                                               database::RowSink& sink) {
  auto out = co_await my::mysql_run_query_into(std::move(conn), std::move(sql),
                                               [&sink](const cell::Row& row) { sink.add_row(row); });
  if (!out) co_return fail(mysql_error(out.error()));
  co_return database::QueryEnd{std::move(out->columns), out->rows_affected, out->duration};
}

awaitable<Result<void, DatabaseError>> execute(my::MySqlConnection conn, std::string sql) {
  auto done = co_await my::mysql_execute(std::move(conn), std::move(sql));
  if (!done) co_return fail(mysql_error(done.error()));
  co_return Result<void, DatabaseError>{};
}

// The list goes to the client library in one call, so the rollback is done there. A failing
// statement also undoes the ones before it in the list.
awaitable<Result<void, DatabaseError>> transaction(my::MySqlConnection conn, std::vector<std::string> sqls) {
  auto done = co_await my::mysql_transaction(std::move(conn), std::move(sqls));
  if (!done) co_return fail(mysql_error(done.error()));
  co_return Result<void, DatabaseError>{};
}

// On a server connection of its own, so the window's statements can run
// meanwhile. The statements quote with backslash escapes (the family's
// literal style); a server whose sql_mode reads a backslash as itself would
// store every escaped backslash twice, so that mode is dropped on this
// connection alone, before the first statement.
awaitable<Result<void, DatabaseError>> batch_insert(my::MySqlConnection conn, database::StatementSource statements) {
  auto session = co_await my::mysql_batch_session(std::move(conn));
  if (!session) co_return fail(mysql_error(session.error()));
  // Asks the new session itself, since the mode may come from the server or from the record's
  // initial statement. REPLACE cuts out this one name and keeps the other modes.
  if (session->no_backslash_escapes()) {
    auto reset = co_await session->run("SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
    if (!reset) co_return fail(mysql_error(reset.error()));
  }
  // Statements are pulled one at a time, and the next is asked for only after the last has
  // finished, so a long import is never held here as a whole. A source that is empty from the
  // start counts as success.
  for (;;) {
    auto statement = statements();
    if (!statement) co_return Result<void, DatabaseError>{};
    std::string sql = std::move(*statement);
    auto done = co_await session->run(std::move(sql));
    // The first failure ends the batch and no further statement is pulled. Nothing here rolls back
    // the statements that ran before it.
    if (!done) co_return fail(mysql_error(done.error()));
  }
}

// A thin front over the free coroutines above. Each call copies `conn_` into the coroutine's
// parameters, and the coroutine never touches `this`, so a started operation may outlive the
// session object.
class MySqlSession final : public database::SqlSession {
 public:
  MySqlSession(my::MySqlConnection conn, connection_config::ConnectionKind kind) : conn_(std::move(conn)), kind_(kind) {}

  connection_config::ConnectionKind kind() const override { return kind_; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_cursor(conn_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_cursor(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> select_into(std::string sql, database::RowSink& sink) override {
    // The `mysql::` prefix is needed: inside the class the bare name finds this member function,
    // which hides the free coroutine of the same name. The same holds for the prefixed calls
    // below.
    return mysql::select_into(conn_, std::move(sql), sink);
  }
  awaitable<Result<database::QueryEnd, DatabaseError>> query_into(std::string sql, database::RowSink& sink) override {
    return mysql::query_into(conn_, std::move(sql), sink);
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return mysql::execute(conn_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return mysql::transaction(conn_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return mysql::batch_insert(conn_, std::move(statements));
  }
  // Goes through the session's own handle, the one that running operations were given clones of.
  awaitable<void> abandon() override { return my::mysql_cancel_running(conn_); }

 private:
  my::MySqlConnection conn_;
  // Told by the adapter and only reported back by `kind()`; no operation here branches on it.
  connection_config::ConnectionKind kind_;
};

}  // namespace

std::shared_ptr<database::SqlSession> mysql_session(my::MySqlConnection conn, connection_config::ConnectionKind kind) {
  return std::make_shared<MySqlSession>(std::move(conn), kind);
}

}  // namespace velmorine::engines::mysql
