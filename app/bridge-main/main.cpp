// velmorine-bridge [--data-dir DIR] [--port N] [database files...]
//
// Runs the application with its pages served to a browser on 127.0.0.1.
// Prints, one line each and flushed:
//   bridge <base URL with the token>
//   window <label> <URL>        for every window the back end opens
// Runs until killed.
#include <app/data_dir.hpp>
#include <app_services/store_services.hpp>
#include <app/startup.hpp>
#include <app_assets/embedded_assets.hpp>
#include <app_commands/commands.hpp>
#include <platform_bridge/bridge_shell.hpp>

#include <cstdio>
#include <cstring>
#include <mutex>

using namespace velmorine;

// Splits the command line into the bridge's own options and the arguments for the application,
// then fills a StartupParts with factories and hands both to run_application, whose status becomes
// the exit code. The shell factory builds the browser-facing shell and prints its base URL; the
// other two build the store services and the command handler that draws on them.
int main(int argc, char** argv) {
  std::uint16_t port = 0;
  std::optional<std::filesystem::path> data_dir;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    // An option counts only when a value follows it. With `--port` as the last argument, `i + 1 <
    // argc` fails and the word goes into `rest` like a database file.
    if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
      data_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
    } else {
      rest.push_back(argv[i]);
    }
  }
  // Static storage lets the lambdas below use the mutex without capturing it. It is held over each
  // print and flush, so two output lines cannot mix.
  static std::mutex out;
  app::StartupParts parts;
  parts.single_instance = false;
  parts.data_dir = data_dir;
  parts.make_shell = [port](const std::string& key) -> std::unique_ptr<platform::Shell> {
    platform_bridge::BridgeOptions options;
    options.port = port;
    options.on_window = [](const std::string& label, const std::string& url) {
      std::lock_guard lock(out);
      std::printf("window %s %s\n", label.c_str(), url.c_str());
      std::fflush(stdout);
    };
    std::string error;
    auto shell = platform_bridge::make_bridge_shell(key, app_assets::embedded_assets(), options, error);
    if (!shell) {
      // The reason goes to stderr, which keeps error text out of the line protocol on stdout.
      std::fprintf(stderr, "error while running application: %s\n", error.c_str());
      return nullptr;
    }
    std::lock_guard lock(out);
    std::printf("bridge %s\n", platform_bridge::bridge_base_url(*shell).c_str());
    std::fflush(stdout);
    return shell;
  };
  // Shared by reference between the next two factories, so it must outlive the run_application
  // call. make_services has to run first, because make_invoke_handler dereferences the pointer it
  // stores here.
  std::shared_ptr<app_services::AppServices> services;
  parts.make_services = [&services](runtime::Runtime& rt, const app::DataDir& dir) {
    services = app_services::make_app_services(rt, dir);
    return services;
  };
  parts.make_invoke_handler = [&services](app::App& a) -> std::shared_ptr<platform::InvokeHandler> {
    return app_commands::make_invoke_handler(a, {services->command_store(), services->database()});
  };
  return app::run_application(static_cast<int>(rest.size()), rest.data(), std::move(parts)).status;
}
