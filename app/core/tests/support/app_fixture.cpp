/*
 * Gives the tests one temporary data directory per process and an application whose window closes
 * run the real close handling.
 */
#include "support/app_fixture.hpp"

#include <app/data_dir.hpp>
#include <app/lifecycle.hpp>

#include <cstdlib>
#include <unistd.h>

namespace velmorine::app::testing {

const std::filesystem::path& test_data_dir() {
  static const std::filesystem::path dir = [] {
    // mkdtemp replaces the X characters in place, so the path has to be a writable string.
    std::string templ = (std::filesystem::temp_directory_path() / "velmorine-app-test-XXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    std::filesystem::path d = made ? made : templ;
    return open_data_dir(d / ".velmorine").root;
  }();
  return dir;
}

namespace {
// Fix the data directory before any test asks for it.
const bool initialized = (test_data_dir(), true);
}  // namespace

AppFixture::AppFixture() {
  (void)initialized;
  state_file = test_data_dir() / ".window-state";
  std::filesystem::remove(state_file);
  app.window_states = std::make_shared<WindowStateManager>(state_file, WindowStateTable{});
  platform::ShellHooks hooks;
  // The hook keeps a pointer to this fixture, which therefore must stay at its address.
  hooks.close_requested = [this](const std::string& label) { on_window_close_requested(app, label); };
  shell.set_hooks(std::move(hooks));
}

// Shut down here, before members are destroyed: app is declared after runtime and would otherwise
// go first.
AppFixture::~AppFixture() { runtime.shutdown(); }

}  // namespace velmorine::app::testing
