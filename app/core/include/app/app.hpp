// The running application as its parts see it: the shell, the async runtime,
// the services built elsewhere and the states the setup step creates.
#pragma once

#include <app/data_dir.hpp>
#include <app/services.hpp>
#include <app/window_state.hpp>
#include <platform/shell.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <atomic>
#include <memory>

namespace velmorine::app {

// Everything the running application holds lives here (or in the services
// it owns), created once by start-up and handed to whoever needs it; nothing
// is kept in function-local statics.
struct App {
  platform::Shell& shell;
  runtime::Runtime& runtime;
  std::shared_ptr<StartupServices> services;
  // Registered by the setup step before any window can be opened.
  std::shared_ptr<WindowStateManager> window_states;
  DataDir data_dir;

  WindowStateManager& window_state_manager() const;
};

namespace detail {
// Marks `ended` and posts a no-op to the main thread when `body` ends (also
// by an exception), which wakes a main thread waiting in pump_until. The mark
// is what that thread waits for: the task's own outcome is only set after
// this frame is gone, so a thread woken by the post could still find the task
// unfinished and sleep until its next turn.
template <class T>
awaitable<T> waking(awaitable<T> body, platform::Shell* shell, std::shared_ptr<std::atomic<bool>> ended) {
  struct Wake {
    platform::Shell* shell;
    std::shared_ptr<std::atomic<bool>> ended;
    ~Wake() {
      ended->store(true);
      shell->post([] {});
    }
  } wake{shell, std::move(ended)};
  if constexpr (std::is_void_v<T>) {
    co_await std::move(body);
  } else {
    co_return co_await std::move(body);
  }
}
}  // namespace detail

// Runs `body` on the runtime and keeps the main thread's event loop turning
// until it ends, so the body may itself ask the shell for things. On a
// worker thread it simply waits.
template <class T>
runtime::TaskResult<T> wait_on_runtime(App& app, awaitable<T> body) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto task = runtime::spawn(app.runtime.executor(), detail::waking(std::move(body), &app.shell, ended));
  if (app.shell.on_main_thread()) app.shell.pump_until([&] { return ended->load(); });
  // The body has ended: its outcome follows at once, on a runtime thread.
  return task.join();
}

}  // namespace velmorine::app
