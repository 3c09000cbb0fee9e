// AI chats of a connection: the `chat` table. Settings and messages are JSON
// documents the page composes; they are stored in compact form (members
// sorted by name at every depth) and never looked into.
#pragma once

#include <client_store/client.hpp>
#include <client_store/rows.hpp>
#include <json/value.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace velmorine::client_store {

// Highest id first, at most 1000.
awaitable<StoreResult<std::vector<ChatSummary>>> list_chats(Client client, std::string cid);
// A new empty chat taking the settings of the connection's most recently
// opened chat ({} when it has none); answers its id.
awaitable<StoreResult<std::int64_t>> create_chat(Client client, std::string cid);
awaitable<StoreResult<void>> delete_chat(Client client, std::int64_t id);
// Replaces all the connection's chats by one fresh chat that keeps the most
// recently opened chat's settings. One transaction: on any failure every
// chat stays as it was.
awaitable<StoreResult<ChatSummary>> delete_all_chats(Client client, std::string cid);

// Marks the chat opened, then answers {"config":…,"messages":…}.
awaitable<StoreResult<json::Value>> get_chat_detail(Client client, std::int64_t id);
awaitable<StoreResult<void>> update_chat_name(Client client, std::int64_t id, std::string name);
awaitable<StoreResult<void>> update_chat_config(Client client, std::int64_t id, json::Value config);
// Also stamps the time of the last message.
awaitable<StoreResult<void>> update_chat_messages(Client client, std::int64_t id, json::Value messages);

}  // namespace velmorine::client_store
