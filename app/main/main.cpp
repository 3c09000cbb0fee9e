// The desktop application's entry.
#include "smoke_probe.hpp"
#include "window_icon.hpp"

#include <app_services/store_services.hpp>
#include <app/startup.hpp>
#include <app_assets/embedded_assets.hpp>
#include <app_commands/commands.hpp>
#include <platform_gtk/gtk_shell.hpp>

#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace velmorine;

namespace {

// Set by the build: whether this is a development build (the CMake option
// VELMORINE_DEV_SERVER), the only kind that can load its pages from the front
// end's development server.
constexpr bool kDevServerBuild = VELMORINE_DEV_SERVER;

}  // namespace

int main(int argc, char** argv) {
  // A restart runs the same arguments again, the option included.
  std::vector<char*> original(argv, argv + argc + 1);
  // The options are taken off the arguments, which otherwise name files to
  // open. "--automation" (what WebKit's WebDriver starts a browser with) lets
  // the WebDriver drive the pages; "--dev-server", known to development
  // builds only, loads the pages from the development server.
  platform_gtk::GtkShellOptions options;
  options.automation = platform_gtk::take_flag(argc, argv, "--automation");
  // Before anything is read or handed to a running instance: a session that
  // cannot be tied to this user (another user asking this user's WebDriver)
  // gets no application at all.
  if (options.automation) {
    if (auto refusal = platform_gtk::automation_refusal()) {
      std::fprintf(stderr, "velmorine: automation refused: %s\n", refusal->c_str());
      return 1;
    }
  }
  if (kDevServerBuild && platform_gtk::take_flag(argc, argv, platform_gtk::kDevServerOption))
    options.pages = platform_gtk::PageSource::DevServer;
  app::StartupParts parts;
  parts.make_shell = [options](const std::string& key) -> std::unique_ptr<platform::Shell> {
    std::string error;
    auto shell = platform_gtk::make_gtk_shell(key, app_assets::embedded_assets(), error, options);
    if (!shell) std::fprintf(stderr, "error while running application: %s\n", error.c_str());
    else set_default_window_icon();
    return shell;
  };
  // The services App owns; the command table shares their store and registry.
  std::shared_ptr<app_services::AppServices> services;
  parts.make_services = [&services](runtime::Runtime& rt, const app::DataDir& dir) {
    services = app_services::make_app_services(rt, dir);
    return services;
  };
  parts.make_invoke_handler = [&services](app::App& a) -> std::shared_ptr<platform::InvokeHandler> {
    start_smoke_probe_if_asked(a);
    return app_commands::make_invoke_handler(a, {services->command_store(), services->database()});
  };
  auto end = app::run_application(argc, argv, std::move(parts));
  if (end.restart) {
    ::execv("/proc/self/exe", original.data());
    std::perror("restart");
  }
  return end.status;
}
