// The local-store commands: connections, saved queries and their files,
// query history, per-connection storage, dashboard widgets, and the AI
// assistant's chats, agents and providers.
#pragma once

#include <app/app.hpp>
#include <client_store/client.hpp>
#include <ipc/command_table.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::app_client {

// Appends every local-store command to `table`. Without a store handle each
// command answers the shell's state-not-managed text for `client`.
void add_client_store_commands(std::vector<ipc::CommandEntry>& table, app::App& app,
                               std::optional<client_store::Client> client);

}  // namespace velmorine::app_client
