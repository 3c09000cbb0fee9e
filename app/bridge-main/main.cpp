// velmorine-bridge [--data-dir DIR] [--port N] [database files...]
//
// Runs the application with its pages served to a browser on 127.0.0.1.
// Prints, one line each and flushed:
//   bridge <base URL with the token>
//   window <label> <URL>        for every window the back end opens
// Runs until killed.
#include <app/builtin_commands.hpp>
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

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
      app::use_app_data_dir(argv[++i]);
    } else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
    } else {
      rest.push_back(argv[i]);
    }
  }
  static std::mutex out;
  app::StartupParts parts;
  parts.single_instance = false;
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
      std::fprintf(stderr, "error while running application: %s\n", error.c_str());
      return nullptr;
    }
    std::lock_guard lock(out);
    std::printf("bridge %s\n", platform_bridge::bridge_base_url(*shell).c_str());
    std::fflush(stdout);
    return shell;
  };
  parts.make_services = [](runtime::Runtime&) { return app_services::make_store_services(); };
  parts.make_invoke_handler = [](app::App& a) -> std::shared_ptr<platform::InvokeHandler> {
    return app::make_builtin_commands(a, app_commands::make_invoke_handler(a));
  };
  return app::run_application(static_cast<int>(rest.size()), rest.data(), std::move(parts));
}
