// Runs client coroutines to completion from a test's thread, and the peer
// MariaDB's settings.
#pragma once

#include <mysql/connection.hpp>
#include <runtime/runtime.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velmorine::mysql::testing {

runtime::Runtime& test_runtime();

template <class T>
T run(awaitable<T> body) {
  return test_support::run_on(test_runtime(), std::move(body));
}

// The peer's address with the test account, plain.
MySqlOptions peer_options(const std::string& user = "velmorine");
std::string peer_cert_file(const std::string& name);  // text of a file in VELMORINE_MARIADB_CERTS

// Opens a connection or fails the test.
MySqlConnection connect_or_die(MySqlOptions options, bool manticore = false);

}  // namespace velmorine::mysql::testing
