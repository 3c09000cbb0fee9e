// The TCLIService records this client exchanges with a warehouse, as far as
// it reads or writes them. Replies are read by id (read.cpp); a field that
// does not arrive keeps the default given here.
#pragma once

#include <cell/cell_value.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmorine::engines::databricks {

struct HandleIdentifier {
  std::string guid;    // bytes, echoed as they came
  std::string secret;  // bytes, echoed as they came
  bool operator==(const HandleIdentifier&) const = default;
};

struct OperationHandle {
  HandleIdentifier id;
  std::int32_t operation_type = 0;
  bool has_result_set = false;
  std::optional<double> modified_row_count;
  bool operator==(const OperationHandle&) const = default;
};

struct Status {
  std::int32_t code = 0;  // 0 success, 1 with info, 2 still executing, 3 error, 4 invalid handle
  std::optional<std::vector<std::string>> info_messages;
  std::optional<std::string> sql_state;
  std::optional<std::int32_t> error_code;
  std::optional<std::string> error_message;
  std::optional<std::string> display_message;
};

struct OpenSessionResp {
  Status status;
  std::int32_t server_protocol_version = 0;
  std::optional<HandleIdentifier> session;  // the session handle's identifier
  std::optional<std::map<std::string, std::string>> configuration;
};

// CloseSession, CloseOperation and CancelOperation answer a status alone.
struct StatusResp {
  Status status;
};

struct OperationStatusResp {
  Status status;
  std::optional<std::int32_t> state;
  std::optional<std::string> sql_state;
  std::optional<std::int32_t> error_code;
  std::optional<std::string> error_message;
  std::optional<std::int64_t> started;
  std::optional<std::int64_t> completed;
  std::optional<bool> has_result_set;
  std::optional<std::int64_t> modified_rows;
  std::optional<std::string> display_message;
};

// A primitive type id, or the kind name of another entry ("ARRAY", ...).
using TypeEntry = std::variant<std::int32_t, std::string>;

struct ColumnDesc {
  std::string name;
  std::vector<TypeEntry> types;
  std::int32_t position = 0;
  std::optional<std::string> comment;
};

struct ResultSetMetadataResp {
  Status status;
  std::optional<std::vector<ColumnDesc>> schema;
  std::optional<std::int32_t> result_format;  // 0 Arrow, 1 columns, 2 rows, 3 URLs
};

// A column-based row set, turned into rows while its columns are read: each
// value becomes a cell of its row as it arrives, by the column's own kind
// (byte and i16 columns give 32-bit cells); the page narrows them by the
// declared types later (fetch.hpp), once the metadata is known.
struct ColumnRows {
  enum class Kind : std::uint8_t { Bool, I32, I64, Double, Text, Bytes };
  cell::Rows rows;  // as many as the first column has values
  std::vector<Kind> kinds;  // one per column
  // The first column with fewer values than rows at a position not marked
  // null, worded; such a position holds a null cell.
  std::optional<std::string> short_column;
};

struct RowSet {
  std::int64_t start_row_offset = 0;
  cell::Rows rows;  // row-based, each row exactly as long as its cells
  std::optional<ColumnRows> columns;
  std::size_t arrow_batches = 0;  // the non-empty ones
};

struct FetchResultsResp {
  Status status;
  std::optional<bool> has_more_rows;
  std::optional<RowSet> results;
  std::optional<ResultSetMetadataResp> metadata;
};

struct DirectResults {
  std::optional<OperationStatusResp> operation_status;
  std::optional<ResultSetMetadataResp> metadata;
  std::optional<FetchResultsResp> result_set;
  std::optional<StatusResp> close_operation;
};

struct ExecuteStatementResp {
  Status status;
  std::optional<OperationHandle> handle;
  std::optional<DirectResults> direct;
};

}  // namespace velmorine::engines::databricks
