// The connect and test of the Turso kind.
#include <engines/turso/local_opener.hpp>
#include <engines/turso/turso.hpp>

namespace velmorine::engines::turso {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;

// Local types are tested by the local opener, whose answer is passed on. A remote database is
// connected and then probed, because connecting sends nothing: an unreachable host or a refused
// token first shows in the probe.
awaitable<Result<std::optional<std::string>, DatabaseError>> test_turso(ConnectionConfig config,
                                                                        database::EngineContext context) {
  // Refers into the coroutine's own config parameter, which stays alive across the awaits below.
  // The config must be of the Turso kind.
  auto& turso = config.get<ConnectionKind::Turso>();
  if (!std::holds_alternative<connection_config::TursoRemoteDatabase>(turso.database))
    co_return co_await test_local_database(std::move(turso), context);
  auto conn = co_await turso_connect(std::move(turso), context);
  if (!conn) co_return fail(std::move(conn.error()));
  std::string probe(probe_sql);
  // The probe selects with LIMIT 0, so the database has to accept and run a statement but returns
  // no rows.
  auto out = co_await conn->sql->query(std::move(probe));
  if (!out) co_return fail(std::move(out.error()));
  // An empty optional means success without a version text.
  co_return std::optional<std::string>();
}

awaitable<Result<DatabaseConnection, DatabaseError>> connect_turso(ConnectionConfig config,
                                                                   database::EngineContext context) {
  co_return co_await turso_connect(std::move(config.get<ConnectionKind::Turso>()), context);
}

// Holds no state: both methods pass their arguments by value to the free coroutines above, so a
// pending awaitable does not depend on the adapter object.
class Adapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               database::EngineContext context) const override {
    return connect_turso(std::move(config), context);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    database::EngineContext context) const override {
    return test_turso(std::move(config), context);
  }
};

}  // namespace

awaitable<Result<DatabaseConnection, DatabaseError>> turso_connect(connection_config::TursoConfig config,
                                                                   database::EngineContext context) {
  // The pointer refers into config, so the token can be moved out of it. This branch returns on
  // every path, which leaves config whole for the local opener below.
  if (auto* remote = std::get_if<connection_config::TursoRemoteDatabase>(&config.database)) {
    auto client = turso_remote_client(remote->url, std::move(remote->token));
    // A URL that cannot be used fails here, before any request is made.
    if (!client) co_return fail(DatabaseError::of_client(client.error()));
    // Every request of the remote database ends with the connection.
    client->http.end_with(context.abort);
    // The abort is attached before this move, since the client is given up to the session here.
    co_return DatabaseConnection{remote_session(std::move(*client)), nullptr};
  }
  co_return co_await open_local_database(std::move(config), context);
}

void register_adapters(database::EngineRegistry& registry) { registry.add<Adapter>(ConnectionKind::Turso); }

}  // namespace velmorine::engines::turso
