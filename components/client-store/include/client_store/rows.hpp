// Result rows become records by column name, never by position: every column
// is matched against the record's field names, values are converted by the
// field's type, and any fault fails the whole listing (no partial list).
#pragma once

#include <client_store/error.hpp>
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

// Each steps a prepared, bound statement to its end.
Result<std::vector<ConnectionRow>, RowError> connection_from_row(sqlite3_stmt* stmt);
Result<std::vector<HistoryItem>, RowError> history_from_row(sqlite3_stmt* stmt);
Result<std::vector<QueryItem>, RowError> query_from_row(sqlite3_stmt* stmt);

// The JSON forms the pages receive.
void write_history_item(std::string& out, const HistoryItem& item);
void write_query_item(std::string& out, const QueryItem& item);

}  // namespace velmorine::client_store
