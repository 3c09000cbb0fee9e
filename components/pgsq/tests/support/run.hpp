// Runs client coroutines to completion from a test's thread.
#pragma once

#include <pgsq/client.hpp>
#include <runtime/runtime.hpp>
#include <test_support/run_task.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

namespace velmorine::pgsq::testing {

runtime::Runtime& test_runtime();

template <class T>
T run(awaitable<T> body) {
  return test_support::run_on(test_runtime(), std::move(body));
}

// The peer server's settings for `user` (password and database from the
// environment), with TLS off unless the test says otherwise.
PgsqConfig peer_config(const std::string& user, PostgresTlsMode mode = PostgresTlsMode::Disabled);
std::string peer_cert_file(const std::string& name);  // text of a file in VELMORINE_PG_CERTS

}  // namespace velmorine::pgsq::testing
