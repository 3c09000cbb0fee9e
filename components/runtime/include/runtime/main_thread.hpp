// The main thread's executor as the back end sees it. The desktop shell's GLib
// loop implements it; tests and the headless runner use QueueMainThread.
// Work posted here must never wait for other work posted here.
#pragma once

#include <runtime/asio.hpp>
#include <runtime/job.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace velmorine::runtime {

class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post(Job fn) = 0;
  virtual bool is_current() const = 0;
};

// A plain queue drained by whichever thread calls run_pending() / run_until().
class QueueMainThread final : public MainThread {
 public:
  QueueMainThread() : owner_(std::this_thread::get_id()) {}
  void post(Job fn) override;
  bool is_current() const override { return std::this_thread::get_id() == owner_; }
  // Runs what is queued now; returns how many ran.
  std::size_t run_pending();
  // Runs queued work until `done()` holds, sleeping while the queue is empty.
  void run_until(const std::function<bool()>& done);
  // Wakes a run_until waiter so it re-checks its condition.
  void wake();

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> queue_;
};

namespace detail {
// A named initiation rather than a coroutine with lambdas inside co_await:
// see InitiateBlocking for the g++ 12 fault this avoids.
template <class R>
struct InitiateOnMain {
  MainThread* main;
  template <class Handler, class F>
  void operator()(Handler handler, F f) const {
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    main->post([h = std::move(handler), f = std::move(f), work = std::move(work)]() mutable {
      if constexpr (std::is_void_v<R>) {
        f();
        asio::post(work.get_executor(), [h = std::move(h)]() mutable { std::move(h)(); });
      } else {
        auto r = f();
        asio::post(work.get_executor(), [h = std::move(h), r = std::move(r)]() mutable { std::move(h)(std::move(r)); });
      }
    });
  }
};
}  // namespace detail

// From a task: run `fn` on the main thread and resume with its result.
template <class F, class R = std::invoke_result_t<F&>>
awaitable<R> on_main_thread(MainThread& main, F fn) {
  using Signature = std::conditional_t<std::is_void_v<R>, void(), void(R)>;
  return asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(detail::InitiateOnMain<R>{&main},
                                                                        asio::use_awaitable, std::move(fn));
}

}  // namespace velmorine::runtime
