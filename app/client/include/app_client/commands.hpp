// The local-store commands: connections, saved queries and their files,
// query history and per-connection storage.
#pragma once

#include <app/app.hpp>
#include <client_store/client.hpp>
#include <ipc/command_table.hpp>

#include <optional>
#include <vector>

namespace velmorine::app_client {

// Appends every local-store command to `table`. Without a store handle each
// command answers the shell's state-not-managed text for `client`.
void add_client_store_commands(std::vector<ipc::CommandEntry>& table, app::App& app,
                               std::optional<client_store::Client> client);

// The process's store: data.db in the application data directory, opened on
// the first call; empty (with the error on standard error) when it cannot be
// opened.
std::optional<client_store::Client> app_client_store();

}  // namespace velmorine::app_client
