// Running an engine's coroutine to its end from a test's thread, on one
// runtime shared by the test executable.
//
//   auto out = test_support::run_task(rqlite_query(client, "SELECT 1"));
#pragma once

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <cstdlib>

namespace velmorine::test_support {

inline runtime::Runtime& test_runtime() {
  static runtime::Runtime r(2, 2);
  return r;
}

template <class T>
T run_task(awaitable<T> body) {
  auto done = runtime::block_on(test_runtime().executor(), std::move(body));
  if (!done) std::abort();  // the coroutine threw: a bug in the test or the engine
  return std::move(*done);
}

}  // namespace velmorine::test_support
