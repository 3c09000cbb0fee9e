// The Redis kind's connect and test. A key-value failure reaches the page
// with its own text and nothing added.
#include <engines/redis/redis.hpp>

#include <kvdb/backend.hpp>
#include <kvdb/redis.hpp>

namespace velmorine::engines::redis {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;
using database::DatabaseConnection;
using database::DatabaseError;
using database::EngineContext;

namespace {

// The pool is a plain pointer that this coroutine does not own, so it must stay alive until the
// connect has finished. The record and the abort signal are held in the frame.
awaitable<Result<DatabaseConnection, DatabaseError>> connect_redis(connection_config::RedisConfig record,
                                                                   asio::thread_pool* blocking_pool,
                                                                   std::shared_ptr<runtime::AbortSignal> abort) {
  auto backend = co_await kvdb::redis_connect(std::move(record), blocking_pool, std::move(abort));
  if (!backend) co_return fail(DatabaseError::of_client(backend.error()));
  // The SQL session comes first and is null for this kind; only the key-value backend is filled.
  co_return DatabaseConnection{nullptr, std::move(*backend)};
}

awaitable<Result<std::optional<std::string>, DatabaseError>> test_redis(connection_config::RedisConfig record,
                                                                        std::shared_ptr<runtime::AbortSignal> abort) {
  // The alternative is chosen by position, so index 1 must remain the Redis record if the list of
  // KvConfig changes.
  auto tested = co_await kvdb::kv_test(kvdb::KvConfig(std::in_place_index<1>, std::move(record)), std::move(abort));
  if (!tested) co_return fail(DatabaseError::of_client(tested.error()));
  // Success is an empty optional, meaning there is no version text to show; a failure has already
  // left through the error above.
  co_return std::optional<std::string>{};
}

class RedisAdapter final : public database::EngineAdapter {
 public:
  awaitable<Result<DatabaseConnection, DatabaseError>> connect(ConnectionConfig config,
                                                               EngineContext context) const override {
    // Both overrides are plain functions that move the parts they need into a coroutine, since
    // config and context are gone once the call returns. The config must hold the Redis record,
    // which the registration under that kind below relies on.
    return connect_redis(std::move(config.get<ConnectionKind::Redis>()), context.blocking_pool,
                         std::move(context.abort));
  }
  awaitable<Result<std::optional<std::string>, DatabaseError>> test(ConnectionConfig config,
                                                                    EngineContext context) const override {
    return test_redis(std::move(config.get<ConnectionKind::Redis>()), std::move(context.abort));
  }
};

}  // namespace

void register_adapters(database::EngineRegistry& registry) { registry.add<RedisAdapter>(ConnectionKind::Redis); }

}  // namespace velmorine::engines::redis
