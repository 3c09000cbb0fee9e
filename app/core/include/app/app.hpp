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
// Posts a no-op to the main thread when `body` ends (also by an exception),
// which wakes a main thread waiting in pump_until.
template <class T>
awaitable<T> waking(awaitable<T> body, platform::Shell* shell) {
  struct Wake {
    platform::Shell* shell;
    ~Wake() { shell->post([] {}); }
  } wake{shell};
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
  auto task = runtime::spawn(app.runtime.executor(), detail::waking(std::move(body), &app.shell));
  if (app.shell.on_main_thread()) app.shell.pump_until([&] { return task.finished(); });
  return task.join();
}

}  // namespace velmorine::app
