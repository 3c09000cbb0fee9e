// The SQL session of an engine whose client takes one exchange at a time
// (ClickHouse, Databend): the client behind a FIFO lock that a statement
// holds for its whole exchange, and that a transaction holds for all of its
// texts. A batch insert copies the client under the lock and runs its
// statements concurrently (concurrent_batch.hpp), each on a further copy with
// the lock free, so nothing a batch statement changes in its copy reaches the
// connection's client.
//
// The engine names what differs, as a traits type:
//   struct Traits {
//     using Client = ClickHouseClient;
//     static constexpr connection_config::ConnectionKind kind = ...;
//     static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client&, std::string);
//     static awaitable<Result<void, DatabaseError>> transaction(Client&, std::vector<std::string>);
//     static Client clone(const Client&);
//     // Optional: the copy a batch statement runs on, when it must differ
//     // from clone (a server session that takes one request at a time).
//     static Client batch_clone(const Client&);
//   };
//   std::make_shared<database::LockedSqlSession<Traits>>(std::move(client));
//
// LockedAdapter<Traits> is the kind's adapter on it, when the traits also say
// how a configuration becomes a client (without contacting anything) and
// which statement's first text cell is the engine's version:
//     static Result<Client, DatabaseError> client_of(connection_config::ConnectionConfig);
//     static constexpr std::string_view version_sql = "SELECT version();";
//   registry.add<database::LockedAdapter<Traits>>(Traits::kind);
#pragma once

#include <database/output_cursor.hpp>
#include <database/adapter.hpp>
#include <database/concurrent_batch.hpp>
#include <database/run.hpp>
#include <database/session.hpp>
#include <cell/query_output.hpp>
#include <runtime/async_mutex.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::database {

template <class Traits>
class LockedSqlSession final : public SqlSession {
  using Client = typename Traits::Client;
  struct State {
    explicit State(Client c) : client(std::move(c)) {}
    runtime::AsyncMutex mutex;
    Client client;  // only while holding the lock
  };
  using Shared = std::shared_ptr<State>;

  static awaitable<Result<cell::QueryOutput, DatabaseError>> locked_query(Shared s, std::string sql) {
    auto guard = co_await s->mutex.lock();
    co_return co_await Traits::query(s->client, std::move(sql));
  }
  static awaitable<Result<RowCursor, DatabaseError>> select_rows(Shared s, std::string sql) {
    auto out = co_await locked_query(std::move(s), std::move(sql));
    if (!out) co_return fail(std::move(out.error()));
    co_return RowCursor(std::move(out->rows));
  }
  static awaitable<Result<QueryCursor, DatabaseError>> query_rows(Shared s, std::string sql) {
    auto out = co_await locked_query(std::move(s), std::move(sql));
    if (!out) co_return fail(std::move(out.error()));
    co_return query_cursor_of(std::move(*out));
  }
  static awaitable<Result<void, DatabaseError>> execute_text(Shared s, std::string sql) {
    auto out = co_await locked_query(std::move(s), std::move(sql));
    if (!out) co_return fail(std::move(out.error()));
    co_return Result<void, DatabaseError>();
  }
  static awaitable<Result<void, DatabaseError>> run_list(Shared s, std::vector<std::string> sqls) {
    auto guard = co_await s->mutex.lock();
    co_return co_await Traits::transaction(s->client, std::move(sqls));
  }
  static Client batch_base(const Client& client) {
    if constexpr (requires { Traits::batch_clone(client); }) return Traits::batch_clone(client);
    else return Traits::clone(client);
  }
  static awaitable<Result<void, DatabaseError>> run_own(Client own, std::string sql) {
    auto out = co_await Traits::query(own, std::move(sql));
    if (!out) co_return fail(std::move(out.error()));
    co_return Result<void, DatabaseError>();
  }
  static awaitable<Result<void, DatabaseError>> run_batch(Shared s, StatementSource statements) {
    std::optional<Client> base;
    {
      auto guard = co_await s->mutex.lock();
      base.emplace(batch_base(s->client));
    }
    auto run = [base = std::move(*base)](std::string sql) { return run_own(Traits::clone(base), std::move(sql)); };
    co_return co_await run_concurrent_batch(std::move(statements), batch_statements_in_flight, std::move(run));
  }

 public:
  explicit LockedSqlSession(Client client) : state_(std::make_shared<State>(std::move(client))) {}

  connection_config::ConnectionKind kind() const override { return Traits::kind; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_rows(state_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(state_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return execute_text(state_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return run_list(state_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(StatementSource statements) override {
    return run_batch(state_, std::move(statements));
  }

 private:
  Shared state_;
};

template <class Traits>
class LockedAdapter final : public EngineAdapter {
  using ConnectionConfig = connection_config::ConnectionConfig;

  static awaitable<Result<DatabaseConnection, DatabaseError>> connect_client(
      ConnectionConfig config, std::shared_ptr<runtime::AbortSignal> abort) {
    auto client = Traits::client_of(std::move(config));
    if (!client) co_return fail(std::move(client.error()));
    // Every request of the connection, batch copies included, ends with it.
    client->http.end_with(abort);
    co_return DatabaseConnection{std::make_shared<LockedSqlSession<Traits>>(std::move(*client)), nullptr};
  }

  static awaitable<Result<std::optional<std::string>, DatabaseError>> test_client(
      ConnectionConfig config, std::shared_ptr<runtime::AbortSignal> abort) {
    auto client = Traits::client_of(std::move(config));
    if (!client) co_return fail(std::move(client.error()));
    client->http.end_with(abort);
    std::string sql(Traits::version_sql);
    auto out = co_await Traits::query(*client, std::move(sql));
    if (!out) co_return fail(std::move(out.error()));
    auto version = first_string_result(std::move(out->rows));
    if (!version) co_return fail(std::move(version.error()));
    co_return std::optional<std::string>(std::move(*version));
  }

 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext context) const override {
    return connect_client(std::move(config), std::move(context.abort));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext context) const override {
    return test_client(std::move(config), std::move(context.abort));
  }
};

}  // namespace velmorine::database
