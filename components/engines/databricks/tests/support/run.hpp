// Running the client's coroutines from a test's thread.
#pragma once

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <cstdlib>

namespace velmorine::engines::databricks::testing {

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

}  // namespace velmorine::engines::databricks::testing
