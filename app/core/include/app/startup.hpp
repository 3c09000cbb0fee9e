// The process entry's work: the invoke key, the single-instance check, the
// shell's assembly, and the event loop.
#pragma once

#include <app/app.hpp>
#include <app/data_dir.hpp>
#include <app/updater.hpp>
#include <platform/invoke.hpp>
#include <platform/shell.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>

namespace velmorine::app {

struct StartupParts {
  // Builds the shell once the context exists; the invoke key guards its bridge.
  std::function<std::unique_ptr<platform::Shell>(const std::string& invoke_key)> make_shell;
  // The services over the runtime and the data directory; App owns them.
  std::function<std::shared_ptr<StartupServices>(runtime::Runtime&, const DataDir&)> make_services;
  // The command table; gets the running application. May be empty (then
  // every command is "not found" except the shell's own).
  std::function<std::shared_ptr<platform::InvokeHandler>(App&)> make_invoke_handler;
  bool single_instance = true;
  // The update endpoint and key; the built-in ones when empty.
  std::optional<UpdaterSettings> updater;
  // The data directory; ".velmorine" beside the executable when empty.
  std::optional<std::filesystem::path> data_dir;
};

struct ApplicationEnd {
  int status = 0;
  // A page asked for the process to be started again ("shell:restart").
  bool restart = false;
};

ApplicationEnd run_application(int argc, char** argv, StartupParts parts);

}  // namespace velmorine::app
