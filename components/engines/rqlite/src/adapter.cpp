// The Rqlite kind: a shared client, no lock, every call one request.
#include <engines/rqlite/rqlite.hpp>

#include "options.hpp"

#include <database/shared_client_session.hpp>

namespace velmorine::engines::rqlite {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseError;
using database::engine_result;

// Passed to SharedClientAdapter as a type: its members are static and keep no state, so whatever a
// call needs comes in through its client argument.
struct Rqlite {
  using Client = RqliteClient;
  static constexpr ConnectionKind kind = ConnectionKind::Rqlite;

  static awaitable<Result<cell::Rows, DatabaseError>> select(Client c, std::string sql) {
    // engine_result turns the client's awaitable with an RqliteError into one with a
    // DatabaseError; the three operations below rely on it in the same way.
    return engine_result(rqlite_select(std::move(c), std::move(sql)));
  }
  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client c, std::string sql) {
    return engine_result(rqlite_query(std::move(c), std::move(sql)));
  }
  static awaitable<Result<void, DatabaseError>> execute(Client c, std::string sql) {
    return engine_result(rqlite_execute(std::move(c), std::move(sql)));
  }
  static awaitable<Result<void, DatabaseError>> transaction(Client c, std::vector<std::string> sqls) {
    return engine_result(rqlite_transaction(std::move(c), std::move(sqls)));
  }

  // No coroutine is needed, because building the client sends nothing. Only an address that does
  // not parse fails here; an unreachable server or a wrong password shows at the first request.
  static Result<Client, DatabaseError> client_of(ConnectionConfig config) {
    auto client = rqlite_connect(rqlite_options(std::move(config.get<ConnectionKind::Rqlite>())));
    if (!client) return fail(DatabaseError::of_client(client.error()));
    return std::move(*client);
  }
  // "SELECT 1" first; its failure ends the test before the status is asked for.
  static awaitable<Result<std::optional<std::string>, DatabaseError>> test(Client c) {
    std::string probe = "SELECT 1";
    // The client is copied here because the version request below still needs it, and that last
    // use may move it.
    auto out = co_await query(c, std::move(probe));
    if (!out) co_return fail(std::move(out.error()));
    auto version = co_await engine_result(rqlite_version(std::move(c)));
    if (!version) co_return fail(std::move(version.error()));
    co_return std::optional<std::string>(std::move(*version));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  // The key is read from the same struct that supplies the operations, so the two cannot drift
  // apart.
  registry.add<database::SharedClientAdapter<Rqlite>>(Rqlite::kind);
}

}  // namespace velmorine::engines::rqlite
