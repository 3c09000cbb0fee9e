/*
 * Builds the backend that the active alternative of `KvConfig` selects: Redis through an awaited
 * connect, the other two through plain calls. The abort signal goes to Redis as an argument and to
 * the others through `end_with` once they are built. `kv_test` takes the same path, then lists the
 * namespaces and reads a small page of keys from the first one, so a configuration passes when
 * both reads succeed.
 */
#include <kvdb/backend.hpp>
#include <kvdb/cloudflare_kv.hpp>
#include <kvdb/redis.hpp>
#include <kvdb/s3.hpp>

#include <cstdlib>
#include <string>

namespace velmorine::kvdb {

namespace {

// Cloudflare's API, or the origin VELMORINE_CLOUDFLARE_API_ORIGIN names (the
// browser tests' stand-in on loopback), as the D1 engine reads it.
std::string workers_kv_origin() {
  const char* chosen = std::getenv("VELMORINE_CLOUDFLARE_API_ORIGIN");
  // A variable that is set but empty counts as unset.
  return chosen && *chosen ? std::string(chosen) : std::string(cloudflare_api_origin);
}

}  // namespace

awaitable<Result<std::shared_ptr<KvBackend>, KvError>> kv_connect(KvConfig config, asio::thread_pool* blocking_pool,
                                                                  std::shared_ptr<runtime::AbortSignal> abort) {
  if (config.index() == 1) co_return co_await redis_connect(std::move(std::get<1>(config)), blocking_pool, abort);
  // A starting value that both branches below overwrite.
  Result<std::shared_ptr<KvBackend>, KvError> backend = fail(KvError::message("no backend"));
  if (config.index() == 0) {
    backend = cloudflare_kv_backend(std::move(std::get<0>(config)), workers_kv_origin(), blocking_pool);
  } else {
    backend = s3_backend(std::move(std::get<2>(config)));
  }
  if (backend) (*backend)->end_with(abort);
  co_return backend;
}

awaitable<Result<void, KvError>> kv_test(KvConfig config, std::shared_ptr<runtime::AbortSignal> abort) {
  auto backend = co_await kv_connect(std::move(config), nullptr, std::move(abort));
  if (!backend) co_return fail(std::move(backend.error()));
  auto spaces = co_await (*backend)->namespaces();
  if (!spaces) co_return fail(std::move(spaces.error()));
  // Must come before the `front()` below, which is undefined on an empty list.
  if (spaces->empty()) co_return fail(KvError::message("No namespaces found"));
  auto page = co_await (*backend)->keys(spaces->front().id, std::nullopt, 10, std::nullopt);
  if (!page) co_return fail(std::move(page.error()));
  co_return Result<void, KvError>{};
}

}  // namespace velmorine::kvdb
