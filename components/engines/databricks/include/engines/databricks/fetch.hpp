// One page of a result (a fetch reply, its values already cells since it was
// read) checked and finished into rows, the result schema turned into the
// reply's columns, and the texts of failed statuses. Cells come out as the
// Databricks kinds map onto the shared cell kinds: BIGINT I64, BINARY Bytes,
// BOOLEAN Bool, DOUBLE F64, FLOAT F32, INT I32, SMALLINT I16, STRING String,
// TINYINT I8, and Null.
#pragma once

#include <engines/databricks/error.hpp>
#include <engines/databricks/records.hpp>
#include <cell/query_output.hpp>
#include <runtime/result.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velmorine::engines::databricks {

struct FetchedPage {
  cell::Rows rows;
  bool has_more = false;  // only a present true
};

// The type name a column shows: the first type entry's ("UNKNOWN" for none).
std::string type_name(const ColumnDesc& desc);
std::vector<cell::QueryColumn> query_columns(const std::vector<ColumnDesc>& descs);

// Refuses a status of 2 or more ("FetchResults failed"), a reply without a
// row set and Arrow batches, in that order; then takes the rows made from
// the columns (when the row set has them, narrowed by the declared types)
// or the row-based rows. A column with fewer values than the page's rows at
// a position not marked null fails the page.
Result<FetchedPage, DatabricksError> fetch_rows(const std::vector<ColumnDesc>& descs, FetchResultsResp reply);

// The display message, else the error message (present but empty counts),
// else the fallback.
std::string status_error_message(const Status& status, std::string_view fallback);
// The same over an operation status reply, "Unknown operation error" last.
std::string operation_error_message(const OperationStatusResp& reply);

// Whether a status code, read as unsigned, is 2 or more.
inline bool status_failed(std::int32_t code) { return static_cast<std::uint32_t>(code) >= 2; }

}  // namespace velmorine::engines::databricks
