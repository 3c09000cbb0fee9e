// Hands one blocking step to the runtime's blocking pool and resumes the
// awaiting task on its own executor with the step's result.
#pragma once

#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace velmorine::runtime {

// The step could not run to completion: it threw, or the pool was shut down.
struct BlockingError {
  std::string detail;
  // "Run blocking task error: {}"
  std::string message() const { return "Run blocking task error: " + detail; }
};

template <class T>
using BlockingResult = Result<T, BlockingError>;

namespace detail {
template <class F, class R = std::invoke_result_t<F&>>
BlockingResult<R> invoke_catching(F& f) {
  try {
    if constexpr (std::is_void_v<R>) {
      f();
      return {};
    } else {
      return f();
    }
  } catch (const std::exception& e) {
    return fail(BlockingError{e.what()});
  } catch (...) {
    return fail(BlockingError{"task panicked"});
  }
}
}  // namespace detail

namespace detail {
// The hand-off is a named initiation and run_blocking is not itself a
// coroutine: g++ 12 miscompiles lambdas and moved-from temporaries inside a
// co_await expression (a double free of captured heap values).
struct InitiateBlocking {
  asio::thread_pool* pool;
  template <class Handler, class F>
  void operator()(Handler handler, F fn) const {
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(*pool, [h = std::move(handler), fn = std::move(fn), work = std::move(work)]() mutable {
      auto result = invoke_catching(fn);
      auto home = work.get_executor();
      asio::post(home, [h = std::move(h), result = std::move(result)]() mutable { std::move(h)(std::move(result)); });
    });
  }
};
}  // namespace detail

//   auto step = [path] { return read_file(path); };        // a local, never a temporary:
//   auto r = co_await run_blocking(pool, std::move(step)); // g++ 12 double-frees captures of
//                                                          // temporaries inside co_await
// r is BlockingResult<value>.
template <class F, class R = std::invoke_result_t<F&>>
awaitable<BlockingResult<R>> run_blocking(asio::thread_pool& pool, F f) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(BlockingResult<R>)>(
      detail::InitiateBlocking{&pool}, asio::use_awaitable, std::move(f));
}

}  // namespace velmorine::runtime
