// Running the client's coroutines from a test's thread, and the connection
// records the tests point at the scripted coordinator.
#pragma once

#include <engines/presto/client.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <future>
#include <optional>
#include <string>

namespace velmorine::engines::presto::testing {

inline runtime::Runtime& rt() {
  static runtime::Runtime r(2, 2);
  return r;
}

template <class T>
T run(awaitable<T> body) {
  auto done = runtime::block_on(rt().executor(), std::move(body));
  if (!done) std::abort();  // the coroutine threw: a bug in the test or the client
  return std::move(*done);
}

// http, 127.0.0.1, the given port, user "alice", no credentials.
inline StatementSettings local_settings(std::uint16_t port) {
  StatementSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  s.user = "alice";
  return s;
}

inline StatementClient local_client(const Dialect& dialect, std::uint16_t port) {
  auto c = statement_connect(dialect, local_settings(port));
  if (!c) std::abort();
  return std::move(*c);
}

}  // namespace velmorine::engines::presto::testing
