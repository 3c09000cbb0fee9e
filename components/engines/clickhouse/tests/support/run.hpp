// Options pointing at a loopback stand-in of the server, and the runner of
// the client's coroutines.
#pragma once

#include <engines/clickhouse/client.hpp>
#include <test_support/run_task.hpp>

#include <cstdlib>
#include <string>

namespace velmorine::engines::clickhouse::testing {

using test_support::run_task;

inline ClickHouseOptions local_options(std::uint16_t port, std::string database = "sales") {
  ClickHouseOptions o;
  o.host = "127.0.0.1";
  o.port = port;
  o.user = "alice";
  o.password = "pw";
  o.database = std::move(database);
  return o;
}

inline ClickHouseClient local_client(std::uint16_t port, std::string database = "sales") {
  auto c = clickhouse_connect(local_options(port, std::move(database)));
  if (!c) std::abort();
  return std::move(*c);
}

}  // namespace velmorine::engines::clickhouse::testing
