// One window's MySQL-family connection and the operations the SQL commands
// run on it.
//
// A `MySqlConnection` is a shared handle: copies share one server connection
// behind a first-come-first-served lock that every exchange holds from the
// first byte sent until its output is complete, so texts of one window never
// interleave. The client library blocks, so each exchange runs on the
// runtime's blocking pool while the awaiting task is suspended.
//
// A server connection that is lost (network, protocol, killed by the server)
// is replaced by a fresh one with the same options after the failed text,
// whose failure is still reported; nothing is sent again. A statement the
// server merely refuses keeps the connection, with its open transaction,
// temporary tables, chosen database and variables.
#pragma once

#include <cell/query_output.hpp>
#include <mysql/error.hpp>
#include <mysql/options.hpp>
#include <mysql/text_rows.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorine::mysql {

class ServerConnection;

// The first result set of a text, converted.
struct TextOutput {
  std::vector<cell::QueryColumn> columns;  // empty without a result set
  cell::Rows rows;
  TextRows text_rows;  // the rows unconverted instead, where asked for
  std::uint64_t affected_rows = 0;  // of a text without a result set; 0 otherwise
};

// A query's output with its rows still to be converted (see TextRows).
struct TextQueryOutput {
  std::vector<cell::QueryColumn> columns;
  TextRows rows;
  std::optional<std::uint64_t> rows_affected;
  std::uint32_t duration = 0;
};

class MySqlConnection {
 public:
  struct State;
  explicit MySqlConnection(std::shared_ptr<State> state) : state_(std::move(state)) {}

  const std::shared_ptr<State>& state() const { return state_; }
  bool manticore() const;
  // Anything that must live as long as the connection (an SSH forward).
  void keep_alive(std::shared_ptr<void> companion);

 private:
  std::shared_ptr<State> state_;
};

// Sets the client library up once: its TLS library, that library's
// configuration file and the client's own defaults, some milliseconds that
// the first server connection otherwise spends before its first byte. A
// program whose first work is a connect calls it on another thread while it
// starts; any later call, and any connect, waits for that one or returns.
void prepare_client_library();

// Opens the server connection (TCP, TLS when asked, login, default database,
// init statements).
awaitable<Result<MySqlConnection, MySqlError>> mysql_connect(MySqlOptions options, bool manticore);

// The first result set's rows alone.
awaitable<Result<cell::Rows, MySqlError>> mysql_select(MySqlConnection conn, std::string sql);
// The first result set with columns and the affected-row count.
awaitable<Result<TextOutput, MySqlError>> mysql_query(MySqlConnection conn, std::string sql);
// The same with the exchange's duration in whole milliseconds (lock wait excluded).
awaitable<Result<cell::QueryOutput, MySqlError>> mysql_run_query(MySqlConnection conn, std::string sql);
// The same with the rows kept as the server sent them, for a reader that
// converts them one at a time.
awaitable<Result<TextQueryOutput, MySqlError>> mysql_run_text_query(MySqlConnection conn, std::string sql);
// Where rows go when they are handed over one at a time; the row is valid
// only during the call, which runs on the blocking step's thread while the
// caller waits for the step.
using RowSinkFn = std::function<void(const cell::Row&)>;
// The first result set's rows converted and handed to `sink` as they are
// read from the server, so that converting them overlaps the server's
// sending; columns, affected rows and duration as above (no rows kept). A
// value that does not convert stops the handing over and fails the call, as
// it fails mysql_select.
awaitable<Result<void, MySqlError>> mysql_select_into(MySqlConnection conn, std::string sql, RowSinkFn sink);
awaitable<Result<TextQueryOutput, MySqlError>> mysql_run_query_into(MySqlConnection conn, std::string sql,
                                                                    RowSinkFn sink);
awaitable<Result<void, MySqlError>> mysql_execute(MySqlConnection conn, std::string sql);
// START TRANSACTION, the texts in order, COMMIT; ROLLBACK at the first failure.
awaitable<Result<void, MySqlError>> mysql_transaction(MySqlConnection conn, std::vector<std::string> sqls);

// A server connection of its own for a batch insert, so the window's
// statements can run meanwhile; closed with the object.
class MySqlBatchSession {
 public:
  MySqlBatchSession(std::shared_ptr<ServerConnection> server, asio::thread_pool* pool, bool manticore);
  // Whether the server reads a backslash in a string literal as itself
  // (sql_mode NO_BACKSLASH_ESCAPES, after the init statements ran).
  bool no_backslash_escapes() const { return no_backslash_escapes_; }
  awaitable<Result<void, MySqlError>> run(std::string sql);

 private:
  std::shared_ptr<ServerConnection> server_;
  asio::thread_pool* pool_;
  bool manticore_;
  bool no_backslash_escapes_;
};

awaitable<Result<MySqlBatchSession, MySqlError>> mysql_batch_session(MySqlConnection conn);

// Asks the server to stop the statement the connection is running (the
// window let the connection go): "KILL QUERY" with the server connection's
// id, on a server connection of its own. The statement then fails on its own
// connection with the server's error. Nothing for Manticore Search, whose
// KILL takes other ids.
awaitable<void> mysql_cancel_running(MySqlConnection conn);

}  // namespace velmorine::mysql
