#include <engines/databricks/fetch.hpp>

#include <array>
#include <optional>

namespace velmorine::engines::databricks {

using cell::CellValue;

namespace {

constexpr std::array<std::string_view, 23> type_names = {
    "BOOLEAN", "TINYINT", "SMALLINT", "INT", "BIGINT", "FLOAT", "DOUBLE", "STRING",
    "TIMESTAMP", "BINARY", "ARRAY", "MAP", "STRUCT", "UNION", "USER_DEFINED", "DECIMAL",
    "NULL", "DATE", "VARCHAR", "CHAR", "INTERVAL YEAR TO MONTH", "INTERVAL DAY TO SECOND", "TIMESTAMP_NTZ"};

std::optional<std::int32_t> declared_type(const std::vector<ColumnDesc>& descs, std::size_t k) {
  if (k >= descs.size() || descs[k].types.empty()) return std::nullopt;
  if (auto* id = std::get_if<std::int32_t>(&descs[k].types.front())) return *id;
  return std::nullopt;
}

CellValue column_cell(const Column& c, std::size_t i, std::optional<std::int32_t> declared) {
  switch (c.kind) {
    case Column::Kind::Bool: return CellValue(c.bools[i] != 0);
    case Column::Kind::I32:
      if (declared == 1) return CellValue(static_cast<std::int8_t>(c.i32s[i]));
      if (declared == 2) return CellValue(static_cast<std::int16_t>(c.i32s[i]));
      return CellValue(c.i32s[i]);
    case Column::Kind::I64: return CellValue(c.i64s[i]);
    case Column::Kind::Double:
      if (declared == 5) return CellValue(static_cast<float>(c.doubles[i]));
      return CellValue(c.doubles[i]);
    case Column::Kind::Text: return CellValue(c.texts[i]);
    case Column::Kind::Bytes: return CellValue(cell::Bytes(c.texts[i].begin(), c.texts[i].end()));
  }
  return CellValue();
}

Result<cell::Rows, DatabricksError> by_columns(const std::vector<ColumnDesc>& descs, const std::vector<Column>& columns) {
  cell::Rows rows;
  if (columns.empty()) return rows;
  const std::size_t r = columns.front().size();
  rows.resize(r);
  for (auto& row : rows) row.reserve(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const Column& c = columns[k];
    const auto declared = declared_type(descs, k);
    for (std::size_t i = 0; i < r; ++i) {
      if (c.null_at(i)) {
        rows[i].emplace_back();
      } else if (i >= c.size()) {
        // The server announced more rows than this column holds values.
        return fail(DatabricksError::operation_failed("Column " + std::to_string(k) + " holds " +
                                                      std::to_string(c.size()) + " values for " +
                                                      std::to_string(r) + " rows"));
      } else {
        rows[i].push_back(column_cell(c, i, declared));
      }
    }
  }
  return rows;
}

CellValue row_cell(RowCell&& v) {
  return std::visit(
      [](auto&& x) -> CellValue {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return CellValue();
        else return CellValue(std::move(x));
      },
      std::move(v));
}

}  // namespace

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
  if (!set.arrow_batches.empty())
    return fail(DatabricksError::unsupported_format(
        "Arrow IPC result format is not supported; disable Arrow results on the cluster"));
  FetchedPage page;
  page.has_more = reply.has_more_rows.value_or(false);
  if (set.columns) {
    auto rows = by_columns(descs, *set.columns);
    if (!rows) return fail(std::move(rows.error()));
    page.rows = std::move(*rows);
  } else {
    page.rows.reserve(set.rows.size());
    for (auto& cells : set.rows) {
      cell::Row row;
      row.reserve(cells.size());
      for (auto& c : cells) row.push_back(row_cell(std::move(c)));
      page.rows.push_back(std::move(row));
    }
  }
  return page;
}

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
