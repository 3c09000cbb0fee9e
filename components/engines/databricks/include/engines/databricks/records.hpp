// The TCLIService records this client exchanges with a warehouse, as far as
// it reads or writes them. Replies are read by id (records.cpp); a field that
// does not arrive keeps the default given here.
#pragma once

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

// One cell of a row-based result: null, or a value of one of seven kinds.
using RowCell = std::variant<std::monostate, bool, std::int8_t, std::int16_t, std::int32_t, std::int64_t, double,
                             std::string>;
using RowCells = std::vector<RowCell>;

// One column of a column-based result. Byte and i16 columns are held as
// 32-bit integers; text and bytes share `texts`.
struct Column {
  enum class Kind : std::uint8_t { Bool, I32, I64, Double, Text, Bytes };
  Kind kind = Kind::Text;
  std::vector<std::uint8_t> bools;
  std::vector<std::int32_t> i32s;
  std::vector<std::int64_t> i64s;
  std::vector<double> doubles;
  std::vector<std::string> texts;
  std::string nulls;  // bit i of the bitmap marks value i null

  std::size_t size() const;
  bool null_at(std::size_t i) const {
    return i / 8 < nulls.size() && (static_cast<unsigned char>(nulls[i / 8]) >> (i % 8)) & 1;
  }
};

struct RowSet {
  std::int64_t start_row_offset = 0;
  std::vector<RowCells> rows;
  std::optional<std::vector<Column>> columns;
  std::vector<std::string> arrow_batches;  // non-empty batches only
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
