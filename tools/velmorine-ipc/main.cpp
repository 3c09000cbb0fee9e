// velmorine-ipc [--data-dir DIR]: runs IPC commands from JSON lines on
// standard input without a display; see runner.hpp for the line format.
#include "runner.hpp"

#include <app/command_line.hpp>
#include <app_backup/registry.hpp>
#include <app/data_dir.hpp>
#include <app/lifecycle.hpp>
#include <app_services/store_services.hpp>
#include <app/setup.hpp>
#include <http/client.hpp>
#include <mysql/connection.hpp>
#include <platform_fake/fake_shell.hpp>
#include <runtime/runtime.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>

using namespace velmorine;

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> chosen_dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
      chosen_dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: velmorine-ipc [--data-dir DIR]\n");
      return 2;
    }
  }
  // No database files: the command line is only this program's own.
  app::set_process_arguments({argv[0]});

  platform_fake::FakeShell shell;
  // Requests run one at a time, so a large pool only adds threads to wake:
  // each network completion then hops between idle workers (a futex wake
  // each), which cost more than the work on a loaded machine. Two, the
  // runtime's own least, still lets a command wait on another task.
  runtime::Runtime rt{2};
  // The MySQL family's client library sets itself up (its TLS library and
  // that library's configuration file) on its first connect; done here
  // beside the rest of the start-up, a connect in the first request does not
  // wait for it. A run without one spends a blocking thread's few
  // milliseconds on it.
  asio::post(rt.blocking_pool(), [] { mysql::prepare_client_library(); });
  auto data_dir = app::open_data_dir(std::move(chosen_dir));
  auto services = app_services::make_app_services(rt, data_dir);
  app::App application{shell, rt, services, nullptr, data_dir};
  shell.set_hooks({.setup = {},
                   .close_requested = [&](const std::string& label) { app::on_window_close_requested(application, label); },
                   .exiting = [&] { app::on_app_exit(application); }});
  if (auto ready = app::setup_app(application); !ready) {
    std::fprintf(stderr, "%s\n", ready.error().c_str());
    return 1;
  }

  ipc_runner::Runner runner(application, {services->command_store(), services->database()});
  std::ios::sync_with_stdio(false);
  ipc_runner::run_stream(runner, std::cin, std::cout);
  // The end of the input is not the end of the backups it started: each runs
  // to its end (its file written and renamed into place) before the process
  // exits, as it would in the application.
  const auto backups = app_backup::process_backup_registry();
  if (const int running = backups->forwarding(); running > 0) {
    std::fprintf(stderr, "velmorine-ipc: waiting for %d running backup%s to end\n", running, running == 1 ? "" : "s");
    backups->wait_until_all_ended();
  }
  http::stop_all_transfers();
  rt.shutdown();
  return 0;
}
