// The desktop application's entry.
#include "smoke_probe.hpp"
#include "window_icon.hpp"

#include <app_services/store_services.hpp>
#include <app/startup.hpp>
#include <app_assets/embedded_assets.hpp>
#include <app_commands/commands.hpp>
#include <platform_gtk/gtk_shell.hpp>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace velmorine;

namespace {

// "--automation" (what WebKit's WebDriver starts a browser with) lets the
// WebDriver drive the pages; it is taken off the arguments, which otherwise
// name files to open.
bool take_automation_option(int& argc, char** argv) {
  bool found = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) found = true;
    else argv[kept++] = argv[i];
  }
  argv[kept] = nullptr;
  argc = kept;
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  // A restart runs the same arguments again, the option included.
  std::vector<char*> original(argv, argv + argc + 1);
  const bool automation = take_automation_option(argc, argv);
  app::StartupParts parts;
  parts.make_shell = [automation](const std::string& key) -> std::unique_ptr<platform::Shell> {
    std::string error;
    auto shell = platform_gtk::make_gtk_shell(key, app_assets::embedded_assets(), error, automation);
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
