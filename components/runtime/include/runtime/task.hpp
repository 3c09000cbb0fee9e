// Spawned tasks: a coroutine started on a strand of the runtime, with a handle
// that can cancel it (its pending operations complete with operation_aborted)
// and wait for its outcome. Dropping the handle detaches the task.
#pragma once

#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace velmorine::runtime {

// Why a task produced no value.
struct TaskError {
  enum class Kind { Cancelled, Failed } kind;
  std::string detail;
  std::string message() const { return kind == Kind::Cancelled ? "task was cancelled" : "task failed: " + detail; }
};

template <class T>
using TaskResult = Result<T, TaskError>;

namespace detail {
TaskError task_error_from(std::exception_ptr e);
}

template <class T>
class Task {
 public:
  struct State {
    explicit State(asio::strand<asio::any_io_executor> s) : strand(std::move(s)) {}
    asio::strand<asio::any_io_executor> strand;
    asio::cancellation_signal signal;
    std::promise<TaskResult<T>> promise;
    std::shared_future<TaskResult<T>> future = promise.get_future().share();
  };

  Task() = default;
  explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}

  // Requests cancellation; safe from any thread, idempotent.
  void cancel() const {
    if (!state_) return;
    asio::post(state_->strand, [s = state_] { s->signal.emit(asio::cancellation_type::all); });
  }
  // Blocks the calling thread (never a runtime worker) until the task ends.
  TaskResult<T> join() const { return state_->future.get(); }
  bool finished() const {
    return state_->future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  std::shared_future<TaskResult<T>> future() const { return state_->future; }

 private:
  std::shared_ptr<State> state_;
};

template <class T>
Task<T> spawn(asio::any_io_executor ex, awaitable<T> body) {
  auto state = std::make_shared<typename Task<T>::State>(asio::make_strand(ex));
  auto done = [state](std::exception_ptr e, auto... value) {
    if (e) {
      state->promise.set_value(fail(detail::task_error_from(e)));
    } else if constexpr (sizeof...(value) == 0) {
      state->promise.set_value(TaskResult<T>{});
    } else {
      state->promise.set_value(TaskResult<T>(std::move(value)...));
    }
  };
  asio::co_spawn(state->strand, std::move(body), asio::bind_cancellation_slot(state->signal.slot(), std::move(done)));
  return Task<T>(state);
}

// For threads outside the runtime (the main thread's setup step, tools, tests):
// runs `body` on the runtime and waits for it.
template <class T>
TaskResult<T> block_on(asio::any_io_executor ex, awaitable<T> body) {
  return spawn(std::move(ex), std::move(body)).join();
}

}  // namespace velmorine::runtime
