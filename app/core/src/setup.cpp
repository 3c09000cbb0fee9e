#include <app/setup.hpp>

#include <app/command_line.hpp>
#include <app/data_dir.hpp>
#include <app/install_layout.hpp>
#include <dylib/manager.hpp>
#include <app/theme.hpp>
#include <app/windows.hpp>
#include <proxy/host_keys.hpp>

#include <cstdio>

namespace velmorine::app {
namespace {

// A start that would leave no window would also keep holding the
// single-instance lock with nothing to show; open the connections window
// instead, and when even that fails, end with a message.
void ensure_a_window(App& app) {
  if (!app.shell.window_labels().empty()) return;
  auto shown = open_connections_window(app);
  if (!shown) {
    std::fprintf(stderr, "Failed to show connections window: %s\n", shown.error().c_str());
    std::fflush(stderr);
    app.shell.quit(1);
  }
}

awaitable<void> show_connections_window(App* app) {
  auto shown = open_connections_window(*app);
  if (!shown) {
    std::fprintf(stderr, "Failed to show connections window: %s\n", shown.error().c_str());
    std::fflush(stderr);
    app->shell.quit(1);
  }
  co_return;
}

}  // namespace

Result<void, std::string> setup_app(App& app) {
  // The SSH servers' host keys recorded on first use (a user clears a record
  // by editing this file, see the README).
  proxy::set_host_key_file(app.data_dir.root / "known_hosts");
  // The native engine drivers: those that ship with the application first,
  // else the data folder's, where a missing one is fetched into.
  auto exe = executable_path();
  dylib::set_driver_folders(app.data_dir.root / "drivers",
                            exe ? shipped_driver_folders(*exe) : std::vector<std::filesystem::path>{});
  auto state_path = app.data_dir.window_state_file();
  app.window_states = std::make_shared<WindowStateManager>(state_path, load_window_states(state_path));

  auto opened = wait_on_runtime(app, app.services->open_store(app.data_dir.local_store()));
  if (!opened) return fail(opened.error().message());
  if (!*opened) return fail(opened->error());

  apply_theme(app.shell, read_theme(app.data_dir.theme_file()));

  if (open_files_from_args(app, std::nullopt, std::nullopt)) {
    ensure_a_window(app);
  } else {
    runtime::spawn(app.runtime.executor(), show_connections_window(&app));
  }
  return {};
}

}  // namespace velmorine::app
