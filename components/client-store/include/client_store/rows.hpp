// Result rows become records by column name, never by position: every column
// is matched against the record's field names, values are converted by the
// field's type, and any fault fails the whole listing (no partial list).
#pragma once

#include <client_store/error.hpp>
#include <client_store/widget_config.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace velmorine::client_store {

struct ConnectionRow {
  std::string cid;
  std::string name;
  std::vector<std::uint8_t> config;
};

struct HistoryItem {
  std::string hid;
  std::string content;
  std::optional<std::string> error;
  std::int64_t created_at = 0;
};

struct QueryItem {
  std::string qid;
  std::string name;
};

// One chat as lists show it: no settings, no messages.
struct ChatSummary {
  std::int64_t id = 0;
  std::string name;
  std::int64_t last_message_at = 0;   // ms since the Unix epoch
  std::int64_t last_accessed_at = 0;  // ms since the Unix epoch
};

struct AgentItem {
  std::int64_t id = 0;
  std::string name;
  std::string instructions;
};

// The stored texts; `config` is the sealed envelope (see providers.hpp).
struct ProviderRow {
  std::int64_t id = 0;
  std::string name;
  std::string config;
  std::string models;
};

struct WidgetItem {
  std::string wid;
  std::uint32_t width = 0, height = 0, x = 0, y = 0;
  WidgetConfig config;  // the default configuration when the stored text does not read
};

// Each steps a prepared, bound statement to its end.
Result<std::vector<ConnectionRow>, RowError> connection_from_row(sqlite3_stmt* stmt);
Result<std::vector<HistoryItem>, RowError> history_from_row(sqlite3_stmt* stmt);
Result<std::vector<QueryItem>, RowError> query_from_row(sqlite3_stmt* stmt);
Result<std::vector<ChatSummary>, RowError> chat_summary_from_row(sqlite3_stmt* stmt);
Result<std::vector<AgentItem>, RowError> agent_from_row(sqlite3_stmt* stmt);
Result<std::vector<ProviderRow>, RowError> provider_from_row(sqlite3_stmt* stmt);
// width, height, x and y must be integers from 0 to 4294967295; a config
// that is not text or does not read as a WidgetConfig gives the default.
Result<std::vector<WidgetItem>, RowError> widget_from_row(sqlite3_stmt* stmt);

// The JSON forms the pages receive.
void write_history_item(std::string& out, const HistoryItem& item);
void write_query_item(std::string& out, const QueryItem& item);
// {"id":…,"name":…,"lastMessageAt":…,"lastAccessedAt":…}
void serialize_chat_summary(std::string& out, const ChatSummary& chat);
// {"id":…,"name":…,"instructions":…}
void write_agent_item(std::string& out, const AgentItem& agent);
// {"wid":…,"width":…,"height":…,"x":…,"y":…,"config":{…}}
void write_widget_item(std::string& out, const WidgetItem& widget);

// "[" item "," item ... "]"
template <class T, class Write>
std::string json_list(const std::vector<T>& items, Write write) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    write(out, items[i]);
  }
  out += ']';
  return out;
}

}  // namespace velmorine::client_store
