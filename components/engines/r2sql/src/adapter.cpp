// The R2 SQL kind: a shared client, no lock; queries only, and whatever would
// change data is refused before any request.
#include <engines/r2sql/r2sql.hpp>

#include <database/refusals.hpp>
#include <database/shared_client_session.hpp>

namespace velmorine::engines::r2sql {

namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseError;
using database::engine_result;

// The set of operations that SharedClientAdapter is instantiated with. Each call takes its own
// Client by value, so no state is shared through this type.
struct R2Sql {
  using Client = R2SqlClient;
  static constexpr ConnectionKind kind = ConnectionKind::R2Sql;

  // Not a coroutine itself: it hands on the awaitable from r2sql_query, with engine_result turning
  // the client's error type into DatabaseError.
  static awaitable<Result<cell::QueryOutput, DatabaseError>> query(Client c, std::string sql) {
    return engine_result(r2sql_query(std::move(c), std::move(sql)));
  }
  static DatabaseError read_only() { return database::r2sql_read_only(); }

  // The config is taken by value so that its strings, the token included, can be moved out.
  static Result<Client, DatabaseError> client_of(ConnectionConfig config) {
    auto& record = config.get<ConnectionKind::R2Sql>();
    auto client = r2sql_client_new(std::move(record.account_id), std::move(record.bucket_name), std::move(record.api_token));
    if (!client) return fail(DatabaseError::of_client(client.error()));
    return std::move(*client);
  }
  static awaitable<Result<std::optional<std::string>, DatabaseError>> test(Client c) {
    std::string probe = "SHOW NAMESPACES;";
    // Connecting sends nothing, so this query is the first real check of the URL and token. Its
    // rows are discarded, and success returns an empty optional.
    auto out = co_await query(std::move(c), std::move(probe));
    if (!out) co_return fail(std::move(out.error()));
    co_return std::optional<std::string>();
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  registry.add<database::SharedClientAdapter<R2Sql>>(R2Sql::kind);
}

}  // namespace velmorine::engines::r2sql
