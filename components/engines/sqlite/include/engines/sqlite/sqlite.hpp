// The built-in SQLite engine: one database file opened with the SQLite library
// linked into the process, and the operations its session runs on it.
//
// Every operation runs exactly one statement under the connection's lock, on
// the calling task (SQLite's calls are not moved to the blocking pool), and
// prepares its text afresh. The connection is opened without SQLite's own
// mutex: the lock is what keeps two threads from using it at once.
#pragma once

#include <cell/query_output.hpp>
#include <database/engine_registry.hpp>
#include <database/errors.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/result.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace velmorine::engines::sqlite {

using database::DatabaseError;

// A shared handle to one open SQLite connection behind a FIFO lock. Clones
// share the connection; the last one to go closes it.
class SqliteConnection {
 public:
  struct State {
    runtime::AsyncMutex mutex;
    sqlite3* db = nullptr;
    explicit State(sqlite3* handle) : db(handle) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();
  };

  explicit SqliteConnection(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // For the transaction dispatcher, which holds the lock for a whole
  // transaction: the raw handle may be used only while holding the lock.
  runtime::AsyncMutex& mutex() const { return state_->mutex; }
  sqlite3* handle() const { return state_->db; }
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// Read-only opens with READONLY|URI|NOMUTEX (0x8041): a missing file is not
// created. Otherwise READWRITE|CREATE|URI|NOMUTEX (0x8046). Extended result
// codes are on and a locked database is retried for up to 5000 ms. The
// `initial` text runs as one batch; then the schema is read once, so a file
// that is not a database fails here with SQLite's own text rather than at the
// first command. Either failing closes the database again.
Result<SqliteConnection, DatabaseError> sqlite_open(std::string path, bool readonly,
                                                    std::optional<std::string> initial);

inline constexpr int sqlite_readonly_flags = 0x8041;
inline constexpr int sqlite_readwrite_flags = 0x8046;

awaitable<Result<cell::QueryOutput, DatabaseError>> sqlite_query(SqliteConnection conn, std::string sql);
awaitable<Result<cell::Rows, DatabaseError>> sqlite_select(SqliteConnection conn, std::string sql);
awaitable<Result<void, DatabaseError>> sqlite_execute(SqliteConnection conn, std::string sql);

// The texts as one transaction under the lock: "BEGIN DEFERRED", each text
// run as by `sqlite_execute`, "COMMIT". The first failure ends it; whenever it
// ends with SQLite still inside a transaction (a failing text or commit),
// "ROLLBACK" follows with its outcome ignored, so nothing of it stays applied.
awaitable<Result<void, DatabaseError>> sqlite_transaction(SqliteConnection conn, std::vector<std::string> sqls);

// The synchronous bodies, for callers that already hold the lock.
Result<cell::QueryOutput, DatabaseError> sqlite_query_locked(sqlite3* db, std::string_view sql);
Result<void, DatabaseError> sqlite_execute_locked(sqlite3* db, std::string_view sql);

// The SQL session on one connection.
std::shared_ptr<database::SqlSession> sqlite_session(SqliteConnection conn);

// "SQLite version: 3.x.y" from a throw-away connection to the configured file.
awaitable<Result<std::string, DatabaseError>> sqlite_version(connection_config::SqliteConfig record);

// Serves the SQLite kind.
void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::sqlite
