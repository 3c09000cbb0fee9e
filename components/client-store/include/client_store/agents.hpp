// AI agents (a name and instructions): the `agent` table. Agents belong to
// no connection.
#pragma once

#include <client_store/client.hpp>
#include <client_store/rows.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace velmorine::client_store {

// Ascending id.
awaitable<StoreResult<std::vector<AgentItem>>> list_agents(Client client);
awaitable<StoreResult<std::int64_t>> create_agent(Client client, std::string name, std::string instructions);
awaitable<StoreResult<void>> update_agent(Client client, std::int64_t id, std::string name, std::string instructions);
awaitable<StoreResult<void>> delete_agent(Client client, std::int64_t id);

}  // namespace velmorine::client_store
