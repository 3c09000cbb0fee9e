// The store operations. Each takes the store lock for its own statements
// only and gives it back on every path; encryption, decryption and id making
// happen outside it.
#pragma once

#include <client_store/client.hpp>
#include <client_store/rows.hpp>
#include <connection_config/connection_config.hpp>

#include <optional>
#include <string>
#include <vector>

namespace velmorine::client_store {

// ---- Connections.
// Rows that cannot be decrypted or read back are left out, untouched.
awaitable<StoreResult<std::vector<connection_config::ConnectionItemResult>>> list_connections(Client client);
awaitable<StoreResult<std::string>> insert_connection(Client client, std::string name,
                                                      connection_config::ConnectionConfig config);
awaitable<StoreResult<void>> update_connection(Client client, std::string cid, std::string name,
                                               connection_config::ConnectionConfig config);
// Gives each listed id its 1-based place (first place wins); an empty list
// is refused by the database.
awaitable<StoreResult<void>> sort_connections(Client client, std::vector<std::string> cids);
// Removes the connection and its rows of history, query, dashboard, chat and
// storage in one transaction.
awaitable<StoreResult<void>> delete_connection_rows(Client client, std::string cid);

// ---- Saved queries.
awaitable<StoreResult<std::string>> insert_query(Client client, std::string cid, std::string name, std::string content);
awaitable<StoreResult<std::string>> select_query_content(Client client, std::string qid);
awaitable<StoreResult<std::vector<QueryItem>>> list_queries(Client client, std::string cid);
awaitable<StoreResult<void>> update_query_content(Client client, std::string qid, std::string content);
awaitable<StoreResult<void>> rename_saved_query(Client client, std::string qid, std::string name);
awaitable<StoreResult<void>> duplicate_saved_query(Client client, std::string qid);
// The query and its history in one transaction: both go or both stay.
awaitable<StoreResult<void>> delete_saved_query(Client client, std::string qid);

// ---- History.
awaitable<StoreResult<void>> insert_query_history(Client client, std::string cid, std::string qid, std::string content,
                                                  std::optional<std::string> error);
// Pages count from 1; the offset is computed in 64 bits so no page/limit pair
// overflows (SQLite treats a negative offset as 0, a negative limit as none).
awaitable<StoreResult<std::vector<HistoryItem>>> list_query_history(Client client, std::string qid, std::int32_t page,
                                                                    std::int32_t limit);
awaitable<StoreResult<void>> delete_query_history(Client client, std::string qid);

// ---- Per-connection storage (values are opaque JSON texts).
awaitable<StoreResult<std::optional<std::string>>> get_storage_value(Client client, std::string cid, std::string key);
awaitable<StoreResult<void>> set_storage_value(Client client, std::string cid, std::string key, std::string value);
awaitable<StoreResult<void>> delete_storage_value(Client client, std::string cid, std::string key);

}  // namespace velmorine::client_store

namespace velmorine::client_store {
// The reply of connection_list: the items as one JSON array, no blank space.
std::string connection_list_json(const std::vector<connection_config::ConnectionItemResult>& list);
}  // namespace velmorine::client_store
