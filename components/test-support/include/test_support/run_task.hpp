// Running an engine's coroutine to its end from a test's thread, on one
// runtime shared by the test executable.
//
//   auto out = test_support::run_task(rqlite_query(client, "SELECT 1"));
#pragma once

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <cstdlib>
#include <future>
#include <optional>

namespace velmorine::test_support {

inline runtime::Runtime& test_runtime() {
  static runtime::Runtime r(2, 2);
  return r;
}

// On a runtime of the test's own (one sized for its blocking work, say).
// The result is kept in an optional, so T need not be default-constructible.
template <class T>
T run_on(runtime::Runtime& rt, awaitable<T> body) {
  std::optional<T> out;
  std::promise<void> done;
  auto store = [](awaitable<T> b, std::optional<T>* o) -> awaitable<void> { o->emplace(co_await std::move(b)); };
  asio::co_spawn(rt.executor(), store(std::move(body), &out), [&done](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  if (!out) std::abort();  // the coroutine threw: a bug in the test or the engine
  return std::move(*out);
}

template <class T>
T run_task(awaitable<T> body) {
  return run_on(test_runtime(), std::move(body));
}

// A dropped client closes its connection on the runtime, a moment later. Those
// closes must be over before the process exits: OpenSSL frees its state in an
// exit handler, and a TLS or SSH close after that crashes. So the runtime is
// given a moment and shut down once the last test is done. Call it once per
// test executable, from a namespace-scope initialiser.
bool drain_at_exit(runtime::Runtime& rt);

}  // namespace velmorine::test_support
