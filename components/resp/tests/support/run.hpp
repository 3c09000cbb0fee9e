// Runs client coroutines to completion from a test's thread, and the peer's
// settings.
#pragma once

#include <resp/client.hpp>
#include <runtime/runtime.hpp>

#include <future>
#include <optional>
#include <string>

namespace velmorine::resp::testing {

runtime::Runtime& test_runtime();

template <class T>
T run(awaitable<T> body) {
  std::optional<T> out;
  std::promise<void> done;
  auto store = [](awaitable<T> b, std::optional<T>* o) -> awaitable<void> { o->emplace(co_await std::move(b)); };
  asio::co_spawn(test_runtime().executor(), store(std::move(body), &out), [&done](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  if (!out) std::abort();  // the coroutine threw: a bug in the test or the client
  return std::move(*out);
}

// The plain port with the velmorine user.
ClientOptions peer_options();
std::string peer_cert_file(const std::string& name);  // text of a file in VELMORINE_REDIS_CERTS

}  // namespace velmorine::resp::testing
