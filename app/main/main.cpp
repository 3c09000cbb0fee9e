// The desktop application's entry.
#include "smoke_probe.hpp"

#include <app/builtin_commands.hpp>
#include <app_services/store_services.hpp>
#include <app/startup.hpp>
#include <app_assets/embedded_assets.hpp>
#include <app_commands/commands.hpp>
#include <platform/page_operations.hpp>
#include <platform_gtk/gtk_shell.hpp>

#include <cstdio>
#include <unistd.h>

using namespace velmorine;

int main(int argc, char** argv) {
  app::StartupParts parts;
  parts.make_shell = [](const std::string& key) -> std::unique_ptr<platform::Shell> {
    std::string error;
    auto shell = platform_gtk::make_gtk_shell(key, app_assets::embedded_assets(), error);
    if (!shell) std::fprintf(stderr, "error while running application: %s\n", error.c_str());
    return shell;
  };
  parts.make_services = [](runtime::Runtime&) { return app_services::make_store_services(); };
  // The command table; the theme commands also answer from the shell's own
  // bodies should the table not carry them.
  parts.make_invoke_handler = [](app::App& a) -> std::shared_ptr<platform::InvokeHandler> {
    start_smoke_probe_if_asked(a);
    return app::make_builtin_commands(a, app_commands::make_invoke_handler(a));
  };
  int status = app::run_application(argc, argv, std::move(parts));
  if (platform::restart_requested()) {
    ::execv("/proc/self/exe", argv);
    std::perror("restart");
  }
  return status;
}
