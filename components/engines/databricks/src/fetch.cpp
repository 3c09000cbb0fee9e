/*
 * Turns a decoded FetchResults reply into a page of rows, and column descriptions into the names
 * and type names a result shows. fetch_rows rejects a failed status, a missing row set, Arrow data
 * and short columns before it hands any rows on. Column-based pages are then narrowed to their
 * declared types; row-based ones pass through as they were read.
 */
#include <engines/databricks/fetch.hpp>

#include <array>
#include <optional>

namespace velmorine::engines::databricks {

using cell::CellValue;

namespace {

// The position is the type id, so the order must not change: declared_type's ids 1, 2 and 5 are
// TINYINT, SMALLINT and FLOAT here.
constexpr std::array<std::string_view, 23> type_names = {
    "BOOLEAN", "TINYINT", "SMALLINT", "INT", "BIGINT", "FLOAT", "DOUBLE", "STRING",
    "TIMESTAMP", "BINARY", "ARRAY", "MAP", "STRUCT", "UNION", "USER_DEFINED", "DECIMAL",
    "NULL", "DATE", "VARCHAR", "CHAR", "INTERVAL YEAR TO MONTH", "INTERVAL DAY TO SECOND", "TIMESTAMP_NTZ"};

// Gives nothing for a column beyond the schema, one without types, or one whose first type is a
// name; no comparison with an id then holds and the column keeps its cells.
std::optional<std::int32_t> declared_type(const std::vector<ColumnDesc>& descs, std::size_t k) {
  if (k >= descs.size() || descs[k].types.empty()) return std::nullopt;
  if (auto* id = std::get_if<std::int32_t>(&descs[k].types.front())) return *id;
  return std::nullopt;
}

// The page's 32-bit and double cells as the column's declared type narrows
// them: TINYINT and SMALLINT keep the low bits, FLOAT the nearest single.
void narrow_by_declared_type(const std::vector<ColumnDesc>& descs, ColumnRows& columns) {
  for (std::size_t k = 0; k < columns.kinds.size(); ++k) {
    const auto declared = declared_type(descs, k);
    const ColumnRows::Kind kind = columns.kinds[k];
    const bool narrows = (kind == ColumnRows::Kind::I32 && (declared == 1 || declared == 2)) ||
                         (kind == ColumnRows::Kind::Double && declared == 5);
    if (!narrows) continue;
    for (auto& row : columns.rows) {
      // Safe to index: the builder gives each row one cell per column read, padding where values
      // ran out.
      CellValue& cell = row[k];
      // Keeping the low bits means a 300 in a TINYINT column becomes 44 (300 - 256).
      if (const auto* v = cell.get_if<std::int32_t>())
        cell = declared == 1 ? CellValue(static_cast<std::int8_t>(*v)) : CellValue(static_cast<std::int16_t>(*v));
      else if (const auto* d = cell.get_if<double>())
        cell = CellValue(static_cast<float>(*d));
    }
  }
}

}  // namespace

// Only the first type entry counts. Id 3 gives "INT", and an id outside the table, such as 23 or
// -1, gives "STRING". std::get throws if the entry is neither a name nor an id, so a further
// alternative needs its own branch above.
std::string type_name(const ColumnDesc& desc) {
  if (desc.types.empty()) return "UNKNOWN";
  const auto& first = desc.types.front();
  if (auto* name = std::get_if<std::string>(&first)) return *name;
  const auto id = std::get<std::int32_t>(first);
  if (id >= 0 && static_cast<std::size_t>(id) < type_names.size()) return std::string(type_names[id]);
  return "STRING";
}

std::vector<cell::QueryColumn> query_columns(const std::vector<ColumnDesc>& descs) {
  std::vector<cell::QueryColumn> out;
  out.reserve(descs.size());
  for (const auto& d : descs) out.push_back({d.name, type_name(d)});
  return out;
}

Result<FetchedPage, DatabricksError> fetch_rows(const std::vector<ColumnDesc>& descs, FetchResultsResp reply) {
  if (status_failed(reply.status.code))
    return fail(DatabricksError::status(reply.status.code, status_error_message(reply.status, "FetchResults failed")));
  if (!reply.results) return fail(DatabricksError::operation_failed("No row set returned from fetch"));
  RowSet& set = *reply.results;
  if (set.arrow_batches != 0)
    return fail(DatabricksError::unsupported_format(
        "Arrow IPC result format is not supported; disable Arrow results on the cluster"));
  FetchedPage page;
  // Without the flag the page counts as the last one.
  page.has_more = reply.has_more_rows.value_or(false);
  if (set.columns) {
    // The server announced more rows than a column holds values.
    if (set.columns->short_column) return fail(DatabricksError::operation_failed(std::move(*set.columns->short_column)));
    narrow_by_declared_type(descs, *set.columns);
    page.rows = std::move(set.columns->rows);
  } else {
    page.rows = std::move(set.rows);
  }
  return page;
}

// A message that is present but empty still wins over the next choice.
std::string status_error_message(const Status& status, std::string_view fallback) {
  if (status.display_message) return *status.display_message;
  if (status.error_message) return *status.error_message;
  return std::string(fallback);
}

std::string operation_error_message(const OperationStatusResp& reply) {
  if (reply.display_message) return *reply.display_message;
  if (reply.error_message) return *reply.error_message;
  return "Unknown operation error";
}

}  // namespace velmorine::engines::databricks
