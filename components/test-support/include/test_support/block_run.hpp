// Running a coroutine to its end from a test's thread, on a runtime of the
// test binary's own (two workers, two blocking threads).
//
//   auto out = test_support::run(engine_query(client, "SELECT 1"));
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
T run(awaitable<T> body) {
  auto done = runtime::block_on(test_runtime().executor(), std::move(body));
  if (!done) std::abort();  // the coroutine threw: a bug in the test or the code under it
  return std::move(*done);
}

}  // namespace velmorine::test_support
