// The local-store commands come in groups, each registered by its own file;
// commands.cpp puts them into the table and answers for all of them when
// there is no store.
#pragma once

#include <app/app.hpp>
#include <client_store/client.hpp>
#include <ipc/command_table.hpp>

#include <span>
#include <vector>

namespace velmorine::app_client {

// Chats, agents and providers (with provider_resolve_secret).
extern const std::span<const char* const> kAssistantCommandNames;
void add_assistant_commands(std::vector<ipc::CommandEntry>& table, app::App& app, client_store::Client client);

// Dashboard widgets.
extern const std::span<const char* const> kDashboardCommandNames;
void add_dashboard_commands(std::vector<ipc::CommandEntry>& table, client_store::Client client);

// A store failure as the page sees it: its display text as a JSON string.
ipc::CommandOutcome store_failure(const client_store::StoreError& e);
ipc::CommandOutcome json_string(std::string_view text);

template <class T>
ipc::CommandOutcome null_or_failure(const client_store::StoreResult<T>& r) {
  if (!r) return store_failure(r.error());
  return ipc::reply_null();
}

}  // namespace velmorine::app_client
