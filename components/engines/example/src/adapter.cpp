// The Example kind: a shared client, every call refused without a request.
#include <engines/example/example.hpp>

#include <database/shared_client_session.hpp>

namespace velmorine::engines::example {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseError;

// Makes the one error that `query`, `test` and `read_only` all give back, so the three share a
// single text.
DatabaseError unreachable() { return DatabaseError::engine("Example has no server"); }

struct Example {
  struct Client {};
  static constexpr ConnectionKind kind = ConnectionKind::Example;

  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client, std::string) { co_return fail(unreachable()); }
  static DatabaseError read_only() { return unreachable(); }
  // Succeeds whatever the configuration holds, as the client is an empty struct; the refusal shows
  // only once a query or a test runs on that client.
  static Result<Client, DatabaseError> client_of(ConnectionConfig) { return Client{}; }
  static awaitable<Result<std::optional<std::string>, DatabaseError>> test(Client) { co_return fail(unreachable()); }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  // The registry gets the shared-client adapter filled in with `Example`, under the kind that
  // struct names itself.
  registry.add<database::SharedClientAdapter<Example>>(Example::kind);
}

}  // namespace velmorine::engines::example
