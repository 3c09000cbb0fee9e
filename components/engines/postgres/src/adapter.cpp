// The connect and test of every kind of the PostgreSQL wire, as the table of
// kinds names them. The client's key derivation (SCRAM) runs on the
// runtime's blocking pool the context lends.
#include <engines/postgres/postgres.hpp>

#include <type_traits>
#include <utility>

namespace velmorine::engines::postgres {

namespace cc = connection_config;
using cc::ConnectionConfig;
using cc::ConnectionKind;
using database::DatabaseConnection;
using database::EngineContext;

namespace {

// A kind of the wire holds a PostgresConfig, which it reads with its own
// default port from the table, or is QuestDB with a record of its own.
template <std::size_t... I>
constexpr bool wire_kinds_are_served(std::index_sequence<I...>) {
  return ((cc::kinds[I].wire != cc::Wire::Postgres ||
           (cc::kinds[I].port != 0 &&
            (std::is_same_v<cc::OptionsOf<static_cast<ConnectionKind>(I)>, cc::PostgresConfig> ||
             static_cast<ConnectionKind>(I) == ConnectionKind::QuestDB))) &&
          ...);
}
static_assert(wire_kinds_are_served(std::make_index_sequence<cc::connection_kind_count>{}),
              "a kind of the PostgreSQL wire holds a PostgresConfig and has a default port");

}  // namespace

Result<pgsq::PgsqConfig, DatabaseError> postgres_client_config(ConnectionConfig config, EngineContext context) {
  const auto kind = config.kind();
  auto client = kind == ConnectionKind::QuestDB
                    ? questdb_client_config(std::move(config.get<ConnectionKind::QuestDB>()))
                    : load_client_identity(std::move(*config.options_if<cc::PostgresConfig>()),
                                           *cc::default_port(kind));
  if (client) {
    client->blocking_pool = context.blocking_pool;
    client->abort = context.abort;
  }
  return client;
}

namespace {

awaitable<Result<DatabaseConnection, DatabaseError>> connect_family(ConnectionConfig config, EngineContext context) {
  const auto kind = config.kind();
  auto client = postgres_client_config(std::move(config), context);
  if (!client) co_return fail(std::move(client.error()));
  auto conn = co_await postgres_open(std::move(*client));
  if (!conn) co_return fail(std::move(conn.error()));
  co_return DatabaseConnection{postgres_session(std::move(*conn), kind), nullptr};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_family(ConnectionConfig config,
                                                                         EngineContext context) {
  auto client = postgres_client_config(std::move(config), context);
  if (!client) co_return fail(std::move(client.error()));
  auto version = co_await postgres_version(std::move(*client));
  if (!version) co_return fail(std::move(version.error()));
  co_return std::optional<std::string>(std::move(*version));
}

class PostgresAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext context) const override {
    return connect_family(std::move(config), context);
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext context) const override {
    return test_family(std::move(config), context);
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  for (const auto& info : cc::kinds)
    if (info.wire == cc::Wire::Postgres) registry.add<PostgresAdapter>(info.kind);
}

}  // namespace velmorine::engines::postgres
