// Runs backend coroutines to completion from a test's thread, and the
// peer's Redis configuration.
#pragma once

#include <connection_config/options.hpp>
#include <runtime/runtime.hpp>
#include <test_support/run_task.hpp>

#include <string>

namespace velmorine::kvdb::testing {

runtime::Runtime& test_runtime();

template <class T>
T run(awaitable<T> body) {
  return test_support::run_on(test_runtime(), std::move(body));
}

connection_config::RedisConfig peer_config();
std::string peer_cert_file(const std::string& name);

}  // namespace velmorine::kvdb::testing
