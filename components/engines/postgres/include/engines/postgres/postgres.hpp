// The PostgreSQL family (PostgreSQL, CockroachDB, QuestDB) on our own
// PostgreSQL client (components/pgsq): one live client per window behind a FIFO lock, and the
// operations the SQL commands run on it. Every exchange holds the lock; the
// cells are decoded after it is released, so a long decode never keeps
// another command of the window waiting, except for rows that go to a sink:
// those are decoded while they arrive, which the reading holds the lock for
// anyway.
#pragma once

#include <database/engine_registry.hpp>
#include <database/errors.hpp>
#include <database/row_cursor.hpp>
#include <database/row_sink.hpp>
#include <cell/query_output.hpp>
#include <connection_config/options.hpp>
#include <pgsq/client.hpp>
#include <pgsq/decode.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/result.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::engines::postgres {

using database::DatabaseError;
using database::QueryCursor;
using database::RowCursor;

// A shared handle to one PostgreSQL client; the last clone to go closes it
// (the server simply sees the connection end).
class PostgresConnection {
 public:
  struct State {
    runtime::AsyncMutex mutex;
    // The client's configuration, which a reconnect reuses unchanged.
    const pgsq::PgsqConfig config;
    pgsq::PgClient client;
    // The backend now serving the client, readable without the lock (a
    // running statement holds it): what a cancel request names.
    std::mutex backend_mutex;
    std::optional<pgsq::BackendKeyData> backend;
    explicit State(pgsq::PgClient c) : config(c.config()), client(std::move(c)), backend(client.backend_key()) {}
  };

  explicit PostgresConnection(pgsq::PgClient client) : state_(std::make_shared<State>(std::move(client))) {}

  runtime::AsyncMutex& mutex() const { return state_->mutex; }
  // Only while holding the lock.
  pgsq::PgClient& client() const { return state_->client; }

  // Only while holding the lock, after an exchange: a client that fell out
  // of step was replaced by a fresh one with another backend, or has none
  // while it cannot reopen.
  void note_backend() const {
    std::lock_guard lock(state_->backend_mutex);
    state_->backend = state_->client.backend_key();
  }
  const pgsq::PgsqConfig& config() const { return state_->config; }
  std::optional<pgsq::BackendKeyData> backend() const {
    std::lock_guard lock(state_->backend_mutex);
    return state_->backend;
  }

 private:
  std::shared_ptr<State> state_;
};

// The kinds' default ports, from the connection kinds' table.
inline constexpr std::uint16_t postgres_default_port =
    *connection_config::default_port(connection_config::ConnectionKind::PostgreSQL);
inline constexpr std::uint16_t cockroachdb_default_port =
    *connection_config::default_port(connection_config::ConnectionKind::CockroachDB);
inline constexpr std::uint16_t questdb_default_port =
    *connection_config::default_port(connection_config::ConnectionKind::QuestDB);

// The client configurations of the three kinds. A client identity is built
// only when both `cert` and `key` are present (before the root certificate,
// so an identity failure is the one reported); a bad PEM text fails as `Pgsq`.
Result<pgsq::PgsqConfig, DatabaseError> load_client_identity(connection_config::PostgresConfig record,
                                                             std::uint16_t default_port);
Result<pgsq::PgsqConfig, DatabaseError> questdb_client_config(connection_config::QuestDbConfig record);
// The client configuration of any kind of the family, its key derivation
// (SCRAM) lent the context's blocking pool.
Result<pgsq::PgsqConfig, DatabaseError> postgres_client_config(connection_config::ConnectionConfig config,
                                                               database::EngineContext context);

awaitable<Result<PostgresConnection, DatabaseError>> postgres_open(pgsq::PgsqConfig config);
// "SELECT version();" on a throw-away client.
awaitable<Result<std::string, DatabaseError>> postgres_version(pgsq::PgsqConfig config);

// The rows of the first result set that has a row description; none gives no rows.
awaitable<Result<cell::Rows, DatabaseError>> postgres_select(PostgresConnection conn, std::string sql);
// The same rows left undecoded behind a cursor, so a caller can convert and
// write them one at a time, and the query's form of it: the first result
// set with its named columns, the sum of every command tag's count and the
// exchange's own duration (lock wait excluded). A row the decoder refuses
// fails when the cursor reaches it, with the text the select gives.
awaitable<Result<RowCursor, DatabaseError>> postgres_select_cursor(PostgresConnection conn, std::string sql);
awaitable<Result<QueryCursor, DatabaseError>> postgres_query_cursor(PostgresConnection conn, std::string sql);
// The same two with each row decoded into `sink` as it arrives, so that the
// caller's conversion overlaps the server's sending; rows whose types need a
// lookup first are decoded once the exchange is over. The exchange's own
// failure comes before a refused row's. The query's duration is still the
// exchange's alone: the time the rows spend being decoded into the sink
// while the exchange waits for the next ones is not counted.
awaitable<Result<void, DatabaseError>> postgres_select_into(PostgresConnection conn, std::string sql,
                                                           database::RowSink& sink);
awaitable<Result<database::QueryEnd, DatabaseError>> postgres_query_into(PostgresConnection conn, std::string sql,
                                                                        database::RowSink& sink);
// The text as one simple query; every statement in it runs, results dropped.
awaitable<Result<void, DatabaseError>> postgres_execute(PostgresConnection conn, std::string sql);

// The failures of the client and of the cell decoder as engine errors.
DatabaseError pgsq_error(const pgsq::PgsqError& e);
DatabaseError pgsq_decode_error(const pgsq::PgsqDecodeError& e);

// Decodes the rows of an answer's first row set into a sink: shown to the
// exchange, it converts the rows as they arrive and lets their raw bytes go;
// `finish` then converts whatever it was not shown (all of the set when its
// types needed a lookup) and reports the first row the decoder refused, if
// any (the conversion stops there). The set's rows are gone afterwards.
class RowsToSink final : public pgsq::RowObserver {
 public:
  explicit RowsToSink(database::RowSink& sink) : sink_(sink) {}
  void begin(const std::vector<pgsq::PgColumn>& columns) override;
  void arrived(pgsq::RawRows& rows) override;
  std::optional<pgsq::PgsqDecodeError> finish(pgsq::RowSet& set);
  // The time spent converting rows inside the exchange (in `arrived`).
  std::chrono::steady_clock::duration busy() const { return busy_; }

 private:
  void convert(const std::vector<pgsq::PgColumn>& columns, pgsq::RawRows& rows);

  database::RowSink& sink_;
  std::vector<pgsq::PgColumn> columns_;
  std::size_t next_ = 0;  // the first row not converted yet
  cell::Row row_;         // reused for every row
  std::optional<pgsq::PgsqDecodeError> error_;
  std::chrono::steady_clock::duration busy_{};
};

// A result's rows still as the server sent them, each decoded when the cursor
// reaches it into one reused row; the raw blocks already passed are freed as
// the cursor moves on.
RowCursor row_cursor(pgsq::RowSet set);

// The statements one after another on a connection of their own, opened
// from the window's configuration and closed at the end, so a long batch
// never holds the window's client; the first failure stops the run and what
// already ran stays applied.
awaitable<Result<void, DatabaseError>> postgres_batch_insert(PostgresConnection conn, database::StatementSource statements);

// Asks the server to cancel what the connection's backend is running (the
// window let the connection go); nothing when no backend key is known.
awaitable<void> postgres_cancel_running(PostgresConnection conn);

// The SQL session on one client, for the kind it was opened for.
std::shared_ptr<database::SqlSession> postgres_session(PostgresConnection conn, connection_config::ConnectionKind kind);

// Serves PostgreSQL, CockroachDB and QuestDB.
void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::postgres
