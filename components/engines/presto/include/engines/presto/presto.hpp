// Presto (and, with the Trino dialect, Trino) behind the engine interface:
// one client record per window behind a FIFO lock that a statement holds
// from its submission to its last reply, retry waits included, so the
// session changes of one statement are in place before the next starts.
#pragma once

#include <engines/presto/client.hpp>
#include <engines/presto/query.hpp>
#include <database/engine_registry.hpp>
#include <database/errors.hpp>
#include <runtime/async_mutex.hpp>

#include <memory>

namespace velmorine::engines::presto {

using database::DatabaseError;

class StatementConnection {
 public:
  struct State {
    explicit State(StatementClient c) : client(std::move(c)) {}
    runtime::AsyncMutex mutex;
    StatementClient client;  // only while holding the lock
  };

  explicit StatementConnection(StatementClient client) : state_(std::make_shared<State>(std::move(client))) {}
  State& state() const { return *state_; }

 private:
  std::shared_ptr<State> state_;
};

DatabaseError engine_error(const StatementError& e);

// Under the connection's lock.
awaitable<Result<cell::QueryOutput, DatabaseError>> locked_query(StatementConnection conn, std::string sql);
awaitable<Result<void, DatabaseError>> locked_execute(StatementConnection conn, std::string sql);

std::shared_ptr<database::SqlSession> statement_session(StatementConnection conn);

// Connect and test for the dialect's kind; the connection test runs the
// dialect's version statement on a client of its own.
class StatementAdapter final : public database::EngineAdapter {
 public:
  explicit StatementAdapter(const Dialect& dialect) : dialect_(&dialect) {}
  awaitable<Result<database::DatabaseConnection, DatabaseError>> connect(connection_config::ConnectionConfig config,
                                                                         database::EngineContext) const override;
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(connection_config::ConnectionConfig config,
                                                                    database::EngineContext) const override;

 private:
  const Dialect* dialect_;
};

// Presto and Trino, each with its dialect.
void register_adapters(database::EngineRegistry& registry);

}  // namespace velmorine::engines::presto
