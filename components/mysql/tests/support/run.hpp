// Runs client coroutines to completion from a test's thread, and the peer
// MariaDB's settings.
#pragma once

#include <mysql/connection.hpp>
#include <runtime/runtime.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <string>

namespace velmorine::mysql::testing {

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

// The peer's address with the test account, plain.
MySqlOptions peer_options(const std::string& user = "velmorine");
std::string peer_cert_file(const std::string& name);  // text of a file in VELMORINE_MARIADB_CERTS

// Opens a connection or fails the test.
MySqlConnection connect_or_die(MySqlOptions options, bool manticore = false);

}  // namespace velmorine::mysql::testing
