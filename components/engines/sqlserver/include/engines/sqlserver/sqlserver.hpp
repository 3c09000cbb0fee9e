// SQL Server on our own TDS client (components/tds): one live client per
// window behind a FIFO lock, the configuration it was opened with, and the
// operations the SQL commands run on it. A client that breaks (an I/O or
// protocol failure) is replaced by a fresh one before the lock is released;
// the failed operation itself is reported, never repeated.
#pragma once

#include <database/engine_registry.hpp>
#include <database/errors.hpp>
#include <cell/query_output.hpp>
#include <connection_config/options.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/result.hpp>
#include <tds/client.hpp>

#include <memory>
#include <string>
#include <vector>

namespace velmorine::engines::sqlserver {

using database::DatabaseError;

// The client configuration of a stored record: "localhost" for an absent
// host or ".", 1433 for an absent port, the record's database, read-only
// intent and trust setting, application name "Velmorine".
struct SqlServerSettings {
  tds::ClientConfig client;
  std::optional<std::string> initial;
};
SqlServerSettings mssql_client_config(connection_config::MsSqlConfig record);

class SqlServerConnection {
 public:
  struct State {
    runtime::AsyncMutex mutex;
    tds::Client client;
    SqlServerSettings settings;  // what a fresh client is opened with
  };

  SqlServerConnection(tds::Client client, SqlServerSettings settings) : state_(std::make_shared<State>()) {
    state_->client = std::move(client);
    state_->settings = std::move(settings);
  }
  runtime::AsyncMutex& mutex() const { return state_->mutex; }
  // Only while holding the lock.
  State& locked() const { return *state_; }

 private:
  std::shared_ptr<State> state_;
};



DatabaseError tds_error(const tds::TdsError& e);

// A new client with the `initial` text run on it (as an sp_executesql call).
awaitable<Result<tds::Client, tds::TdsError>> mssql_open_client(SqlServerSettings settings);
awaitable<Result<SqlServerConnection, DatabaseError>> mssql_connect(SqlServerSettings settings);

// The first result set of the text sent as one batch; an error anywhere in
// the answer fails the whole call.
awaitable<Result<cell::QueryOutput, DatabaseError>> mssql_query(SqlServerConnection conn, std::string sql);
// The text as an sp_executesql call, or as a batch when it begins with
// CREATE SCHEMA (which must be the first statement of a batch).
awaitable<Result<void, DatabaseError>> mssql_execute(SqlServerConnection conn, std::string sql);
// The texts in one server transaction: XACT_ABORT on, BEGIN, each text on its
// own, COMMIT; the first failure rolls back and is returned.
awaitable<Result<void, DatabaseError>> mssql_transaction(SqlServerConnection conn, std::vector<std::string> sqls);

// Each statement as an sp_executesql call on a client of its own, opened
// with a copy of the connection's settings; the first failure stops.
awaitable<Result<void, DatabaseError>> mssql_batch_insert(SqlServerConnection conn, database::StatementSource statements);

std::shared_ptr<database::SqlSession> sqlserver_session(SqlServerConnection conn);

void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::sqlserver
