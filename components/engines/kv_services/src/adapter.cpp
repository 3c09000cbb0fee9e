// The connect and test of the Workers KV and S3 kinds. A key-value failure
// reaches the page with its own text and nothing added.
#include <engines/kv_services/kv_services.hpp>

#include <kvdb/backend.hpp>

namespace velmorine::engines::kv_services {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;
using database::EngineContext;

namespace {

// The parameters are taken by value because the coroutine body starts only when it is awaited,
// after `connect` has returned and its own config and context are gone. `blocking_pool` is a bare
// pointer, so the pool itself has to outlive the call.
awaitable<Result<DatabaseConnection, DatabaseError>> connect_kv(kvdb::KvConfig config,
                                                               asio::thread_pool* blocking_pool,
                                                               std::shared_ptr<runtime::AbortSignal> abort) {
  auto backend = co_await kvdb::kv_connect(std::move(config), blocking_pool, std::move(abort));
  if (!backend) co_return fail(DatabaseError::of_client(backend.error()));
  // The first slot is the SQL session and stays null for these kinds; the backend goes in the
  // second. Code that takes such a connection has to check which slot is filled.
  co_return DatabaseConnection{nullptr, std::move(*backend)};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_kv(kvdb::KvConfig config,
                                                                    std::shared_ptr<runtime::AbortSignal> abort) {
  auto tested = co_await kvdb::kv_test(std::move(config), std::move(abort));
  if (!tested) co_return fail(DatabaseError::of_client(tested.error()));
  // Success carries an empty optional, since these kinds have no version text to show. That is
  // still a success and must not be confused with the failure above.
  co_return std::optional<std::string>{};
}

// One adapter per kind, naming its configuration record.
template <ConnectionKind Kind>
class KvAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext context) const override {
    // `get<Kind>` needs a config of this adapter's own kind, which holds because the registry
    // entry and the template argument name the same kind in `register_adapters`.
    return connect_kv(kvdb::KvConfig(std::move(config.get<Kind>())), context.blocking_pool, std::move(context.abort));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext context) const override {
    return test_kv(kvdb::KvConfig(std::move(config.get<Kind>())), std::move(context.abort));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) {
  // The kind appears twice on purpose: once as the registry key and once as the record the adapter
  // reads. Both have to change together.
  registry.add<KvAdapter<ConnectionKind::CloudflareKv>>(ConnectionKind::CloudflareKv);
  registry.add<KvAdapter<ConnectionKind::S3>>(ConnectionKind::S3);
}

}  // namespace velmorine::engines::kv_services
