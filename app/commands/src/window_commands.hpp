// Bodies of the window commands: they read nothing but their arguments and
// call the window openers, which do all the window work.
#pragma once

#include <app/app.hpp>
#include <connection_config/connection_config.hpp>
#include <ipc/command_table.hpp>

#include <optional>
#include <string>

namespace velmorine::app_commands {

awaitable<ipc::CommandOutcome> show_connections_window(app::App* app, ipc::CallInfo call);
awaitable<ipc::CommandOutcome> new_database_window(app::App* app, ipc::CallInfo call,
                                                   connection_config::ConnectionItemResult connection,
                                                   bool close_connections_window, bool reopen_if_exists);
awaitable<ipc::CommandOutcome> show_backup_window(app::App* app, ipc::CallInfo call,
                                                  connection_config::ConnectionItemResult connection);
awaitable<ipc::CommandOutcome> show_settings_window(app::App* app, ipc::CallInfo call, std::optional<std::string> tab);

}  // namespace velmorine::app_commands
