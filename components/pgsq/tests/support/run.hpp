// Runs client coroutines to completion from a test's thread.
#pragma once

#include <pgsq/client.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

#include <future>
#include <optional>

namespace velmorine::pgsq::testing {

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

// The peer server's settings for `user` (password and database from the
// environment), with TLS off unless the test says otherwise.
PgsqConfig peer_config(const std::string& user, PostgresTlsMode mode = PostgresTlsMode::Disabled);
std::string peer_cert_file(const std::string& name);  // text of a file in VELMORINE_PG_CERTS

}  // namespace velmorine::pgsq::testing
