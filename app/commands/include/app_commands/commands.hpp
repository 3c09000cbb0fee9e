// The application's command table and invoke handler.
//
// A command is in the table only once its body exists; every other name is
// declined, and the shell answers "Command {} not found".
#pragma once

#include <app/app.hpp>
#include <app_commands/shell_states.hpp>
#include <app_database/database_commands.hpp>
#include <client_store/client.hpp>
#include <ipc/command_table.hpp>
#include <platform/invoke.hpp>

#include <memory>
#include <optional>

namespace velmorine::app_commands {

// What the commands share with start-up, owned by the application's services:
// the local store (none when it could not be opened; its commands then answer
// the state-not-managed text) and the connection registry.
struct CommandServices {
  std::optional<client_store::Client> store;
  std::shared_ptr<app_database::DatabaseState> database;
};

// The table over the running application and the shell states. Both must
// outlive the table.
std::shared_ptr<const ipc::CommandTable> make_command_table(app::App& app, ShellStates& states,
                                                            CommandServices services);

// The handler the shell installs (StartupParts::make_invoke_handler): owns its
// shell states; asynchronous commands run on the application's runtime.
std::shared_ptr<platform::InvokeHandler> make_invoke_handler(app::App& app, CommandServices services);

}  // namespace velmorine::app_commands
