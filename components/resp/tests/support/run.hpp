// Runs client coroutines to completion from a test's thread, and the peer's
// settings.
#pragma once

#include <resp/client.hpp>
#include <runtime/runtime.hpp>
#include <test_support/run_task.hpp>

#include <string>

namespace velmorine::resp::testing {

runtime::Runtime& test_runtime();

template <class T>
T run(awaitable<T> body) {
  return test_support::run_on(test_runtime(), std::move(body));
}

// The plain port with the velmorine user.
ClientOptions peer_options();
std::string peer_cert_file(const std::string& name);  // text of a file in VELMORINE_REDIS_CERTS

}  // namespace velmorine::resp::testing
