// Runs backend coroutines to completion from a test's thread, and the
// peer's Redis configuration.
#pragma once

#include <connection_config/options.hpp>
#include <runtime/runtime.hpp>

#include <future>
#include <optional>
#include <string>

namespace velmorine::kvdb::testing {

runtime::Runtime& test_runtime();

template <class T>
T run(awaitable<T> body) {
  std::optional<T> out;
  std::promise<void> done;
  auto store = [](awaitable<T> b, std::optional<T>* o) -> awaitable<void> { o->emplace(co_await std::move(b)); };
  asio::co_spawn(test_runtime().executor(), store(std::move(body), &out), [&done](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  if (!out) std::abort();  // the coroutine threw: a bug in the test or the backend
  return std::move(*out);
}

connection_config::RedisConfig peer_config();
std::string peer_cert_file(const std::string& name);

}  // namespace velmorine::kvdb::testing
