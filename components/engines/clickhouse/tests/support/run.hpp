// Running the client's coroutines from a test's thread, and options pointing
// at a loopback stand-in of the server.
#pragma once

#include <engines/clickhouse/client.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <cstdlib>

namespace velmorine::engines::clickhouse::testing {

inline runtime::Runtime& rt() {
  static runtime::Runtime r(2, 2);
  return r;
}

template <class T>
T run(awaitable<T> body) {
  auto done = runtime::block_on(rt().executor(), std::move(body));
  if (!done) std::abort();
  return std::move(*done);
}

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
