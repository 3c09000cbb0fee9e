// The runtime the net tests share, and running a coroutine on it to its end.
#pragma once

#include <runtime/runtime.hpp>
#include <test_support/run_task.hpp>

namespace velmorine::net::tests {

inline runtime::Runtime& rt() {
  static runtime::Runtime r(2, 1);
  return r;
}

template <class T>
T run(awaitable<T> body) {
  return test_support::run_on(rt(), std::move(body));
}

}  // namespace velmorine::net::tests
