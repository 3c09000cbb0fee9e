/*
 * Carries the process from its arguments to its exit status. run_application first settles whether
 * another instance is running, then builds the runtime, services, context and shell, connects them
 * through App and the hooks, and blocks in the shell's run. Afterwards it stops the parts in a
 * fixed order: the instance listener, the page fetches, the remaining transfers and last the
 * runtime.
 */
#include <app/startup.hpp>

#include <app/app_context.hpp>
#include <app/command_line.hpp>
#include <app/data_dir.hpp>
#include <app/lifecycle.hpp>
#include <app/setup.hpp>
#include <app/single_instance.hpp>
#include <app/updater.hpp>

#include <http/client.hpp>
#include <http_fetch/page_operations.hpp>
#include <platform/page_operations.hpp>
#include <runtime/ids.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <pthread.h>

namespace velmorine::app {
namespace {

struct AppContext {
  AppIdentity identity;
};

AppContext build_app_context() { return AppContext{kAppIdentity}; }

// Shared by the creating and the created thread without a lock, because the creator reads it only
// after the join.
struct ContextThread {
  std::optional<AppContext> context;
  bool panicked = false;
};

void* context_thread_main(void* arg) {
  auto* state = static_cast<ContextThread*>(arg);
  // An exception leaving a thread's start function would terminate the process, so it becomes a
  // flag that the creator turns into exit code 101.
  try {
    state->context = build_app_context();
  } catch (...) {
    state->panicked = true;
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack; ends the
// process with 101 when that is impossible.
AppContext build_context_on_large_stack() {
  ContextThread state;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, context_thread_main, &state);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    // _Exit runs no destructors or exit handlers and need not flush streams, so this comes first.
    std::fflush(stderr);
    std::_Exit(101);
  }
  pthread_setname_np(thread, "create-context");
  // state lives in this stack frame, so the thread must have ended before it is read or the
  // function returns.
  pthread_join(thread, nullptr);
  if (state.panicked || !state.context) {
    std::fprintf(stderr, "creating the generated application context panicked\n");
    std::fflush(stderr);
    std::_Exit(101);
  }
  return *state.context;
}

// Gives an empty text when the directory cannot be read, so a launch can still hand over its
// arguments.
std::string current_dir_text() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

}  // namespace

ApplicationEnd run_application(int argc, char** argv, StartupParts parts) {
  std::vector<std::string> args(argv, argv + argc);
  set_process_arguments(args);
  const std::string invoke_key = runtime::make_invoke_key();
  DataDir data_dir = open_data_dir(std::move(parts.data_dir));

  // Checked before any window system starts, so a second launch never opens
  // a display connection or reads the data directory's files.
  std::unique_ptr<SingleInstance> instance;
  if (parts.single_instance) {
    auto dir = SingleInstance::runtime_dir();
    if (!dir) {
      // Not fatal: the start goes on with instance null, and no listener is set up below.
      std::fprintf(stderr, "Single instance unavailable: %s\n", dir.error().c_str());
    } else {
      SingleInstance::Outcome outcome{};
      auto acquired =
          SingleInstance::acquire(*dir, instance_key_for(data_dir.root), HandOver{current_dir_text(), args}, outcome);
      if (!acquired) {
        std::fprintf(stderr, "Single instance unavailable: %s\n", acquired.error().c_str());
      } else if (outcome == SingleInstance::Outcome::HandedOver) {
        // The running instance has the arguments, so this process ends before a runtime, services
        // or shell exist.
        return {};
      } else {
        instance = std::move(*acquired);
      }
    }
  }

  runtime::Runtime runtime;
  auto services = parts.make_services(runtime, data_dir);
  AppContext context = build_context_on_large_stack();

  auto shell = parts.make_shell ? parts.make_shell(invoke_key) : nullptr;
  if (!shell) {
    std::fprintf(stderr, "error while running application: the shell could not be built\n");
    std::fflush(stderr);
    return {.status = 101};
  }
  auto& operations = shell->page_operations();
  operations.set_application_version(std::string(context.identity.version));
  install_updater_operations(operations, parts.updater ? *parts.updater : default_updater_settings());
  // The pages' HTTP client; its thread is stopped before the shell and the
  // runtime go, and a transfer still pending then is left to the process's end.
  auto page_fetch = std::make_shared<http_fetch::Engine>();
  http_fetch::install_page_operations(operations, page_fetch);

  // data_dir is moved from here on; later code goes through app. setup_app creates the window
  // states, and on_app_exit does nothing while they are absent.
  App app{*shell, runtime, std::move(services), nullptr, std::move(data_dir)};
  if (parts.make_invoke_handler) shell->set_invoke_handler(parts.make_invoke_handler(app));
  platform::ShellHooks hooks;
  // The hooks hold app by reference, which works because run returns before app leaves scope.
  hooks.setup = [&app]() -> platform::ShellResult<> {
    auto r = setup_app(app);
    if (!r) return fail(platform::ShellError{r.error()});
    return {};
  };
  hooks.close_requested = [&app](const std::string& label) { on_window_close_requested(app, label); };
  hooks.exiting = [&app] { on_app_exit(app); };
  shell->set_hooks(std::move(hooks));

  if (instance) {
    // Called on the listener's thread, so it leaves the work to the shell's post instead of
    // touching app here.
    instance->listen([&app](HandOver message) {
      app.shell.post([&app, message = std::move(message)]() mutable {
        on_second_instance(app, std::move(message.args), std::move(message.working_dir));
      });
    });
  }

  int status = shell->run();
  // Joins the listener's thread, so no further message can reach app during the rest of the
  // shutdown.
  instance.reset();
  page_fetch->shutdown(http_fetch::Engine::Pending::abandon);
  http::stop_all_transfers();
  runtime.shutdown();
  return {.status = status, .restart = operations.restart_requested()};
}

}  // namespace velmorine::app
