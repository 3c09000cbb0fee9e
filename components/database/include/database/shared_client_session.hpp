// The SQL session of an engine whose client is a cheap copy that shares its
// connection state and takes any number of exchanges at once (the HTTP
// services: rqlite, D1, remote Turso, R2 SQL, Workers Analytics Engine): no
// lock, every call runs on its own copy of the client. A batch insert sends
// its statements concurrently (concurrent_batch.hpp), each on a copy of its
// own, and stops at the first failure.
//
// The engine names what differs, as a traits type:
//   struct Traits {
//     using Client = RqliteClient;
//     static constexpr connection_config::ConnectionKind kind = ...;
//     static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client, std::string);
//     // A kind that writes:
//     static awaitable<Result<void, DatabaseError>> execute(Client, std::string);
//     static awaitable<Result<void, DatabaseError>> transaction(Client, std::vector<std::string>);
//     // or, a kind that only reads: the refusal of execute, transaction and
//     // batch insert, given before any request.
//     static DatabaseError read_only();
//     // Optional: a cheaper read of rows alone, for select.
//     static awaitable<Result<cell::Rows, DatabaseError>> select(Client, std::string);
//     // Optional: how many batch statements may be outstanding (default 100).
//     static constexpr std::size_t batch_in_flight = 20;
//   };
//   std::make_shared<database::SharedClientSession<Traits>>(std::move(client));
//
// SharedClientAdapter<Traits> is the kind's adapter on it, when the traits
// also say how a configuration becomes a client (without contacting
// anything) and how a client answers the connection test:
//     static Result<Client, DatabaseError> client_of(connection_config::ConnectionConfig);
//     static awaitable<Result<std::optional<std::string>, DatabaseError>> test(Client);
//   registry.add<database::SharedClientAdapter<Traits>>(Traits::kind);
#pragma once

#include <database/adapter.hpp>
#include <database/concurrent_batch.hpp>
#include <database/output_cursor.hpp>
#include <database/session.hpp>
#include <cell/query_output.hpp>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace velmorine::database {

// Awaits an engine client's call and gives its failure as the engine's own
// message, the way every one of these kinds reports it, with its cause.
template <class T, class E>
awaitable<Result<T, DatabaseError>> engine_result(awaitable<Result<T, E>> call) {
  auto done = co_await std::move(call);
  if (!done) co_return fail(DatabaseError::of_client(done.error()));
  if constexpr (std::is_void_v<T>)
    co_return Result<void, DatabaseError>();
  else
    co_return std::move(*done);
}

template <class Traits>
class SharedClientSession final : public SqlSession {
  using Client = typename Traits::Client;
  static constexpr bool reads_only = requires { Traits::read_only(); };
  static constexpr bool selects_rows = requires(Client c, std::string s) { Traits::select(c, s); };

  static awaitable<Result<RowCursor, DatabaseError>> select_rows(Client client, std::string sql) {
    if constexpr (selects_rows) {
      auto rows = co_await Traits::select(std::move(client), std::move(sql));
      if (!rows) co_return fail(std::move(rows.error()));
      co_return RowCursor(std::move(*rows));
    } else {
      auto out = co_await Traits::query(std::move(client), std::move(sql));
      if (!out) co_return fail(std::move(out.error()));
      co_return RowCursor(std::move(out->rows));
    }
  }
  static awaitable<Result<QueryCursor, DatabaseError>> query_rows(Client client, std::string sql) {
    auto out = co_await Traits::query(std::move(client), std::move(sql));
    if (!out) co_return fail(std::move(out.error()));
    co_return query_cursor_of(std::move(*out));
  }
  static awaitable<Result<void, DatabaseError>> refused() { co_return fail(Traits::read_only()); }
  static constexpr std::size_t batch_in_flight() {
    if constexpr (requires { Traits::batch_in_flight; }) return Traits::batch_in_flight;
    else return batch_statements_in_flight;
  }
  static awaitable<Result<void, DatabaseError>> run_batch(Client client, StatementSource statements) {
    // Not a coroutine: every statement's exchange owns its own client copy.
    auto run = [client = std::move(client)](std::string sql) { return Traits::execute(client, std::move(sql)); };
    return run_concurrent_batch(std::move(statements), batch_in_flight(), std::move(run));
  }

 public:
  explicit SharedClientSession(Client client) : client_(std::move(client)) {}

  connection_config::ConnectionKind kind() const override { return Traits::kind; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    return select_rows(client_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(client_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    if constexpr (reads_only) return refused();
    else return Traits::execute(client_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    if constexpr (reads_only) return refused();
    else return Traits::transaction(client_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(StatementSource statements) override {
    if constexpr (reads_only) return refused();
    else return run_batch(client_, std::move(statements));
  }

 private:
  Client client_;
};

template <class Traits>
class SharedClientAdapter final : public EngineAdapter {
  using ConnectionConfig = connection_config::ConnectionConfig;

  static awaitable<Result<DatabaseConnection, DatabaseError>> connect_client(
      ConnectionConfig config, std::shared_ptr<runtime::AbortSignal> abort) {
    auto client = Traits::client_of(std::move(config));
    if (!client) co_return fail(std::move(client.error()));
    // Every request of the connection, batch copies included, ends with it.
    client->http.end_with(abort);
    co_return DatabaseConnection{std::make_shared<SharedClientSession<Traits>>(std::move(*client)), nullptr};
  }
  static awaitable<Result<std::optional<std::string>, DatabaseError>> test_client(
      ConnectionConfig config, std::shared_ptr<runtime::AbortSignal> abort) {
    auto client = Traits::client_of(std::move(config));
    if (!client) co_return fail(std::move(client.error()));
    client->http.end_with(abort);
    co_return co_await Traits::test(std::move(*client));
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
