// The process entry's work: the invoke key, the single-instance check, the
// shell's assembly, and the event loop.
#pragma once

#include <app/app.hpp>
#include <app/updater.hpp>
#include <platform/invoke.hpp>
#include <platform/shell.hpp>

#include <functional>
#include <memory>
#include <string>

namespace velmorine::app {

struct StartupParts {
  // Builds the shell once the context exists; the invoke key guards its bridge.
  std::function<std::unique_ptr<platform::Shell>(const std::string& invoke_key)> make_shell;
  std::function<std::shared_ptr<StartupServices>(runtime::Runtime&)> make_services;
  // The command table; gets the running application. May be empty (then
  // every command is "not found" except the shell's own).
  std::function<std::shared_ptr<platform::InvokeHandler>(App&)> make_invoke_handler;
  bool single_instance = true;
  // The update endpoint and key; the built-in ones when empty.
  std::optional<UpdaterSettings> updater;
};

int run_application(int argc, char** argv, StartupParts parts);

}  // namespace velmorine::app
