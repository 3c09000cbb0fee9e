// The fixed keys of the `sql_query` reply map and the part of it that comes
// before the rows (internal; shared by the two-pass and the streamed writer).
#pragma once

#include "packed_size.hpp"

#include <ipc/packed_value.hpp>

#include <string_view>
#include <vector>

namespace velmorine::ipc::detail {

constexpr std::string_view kColumns = "columns";
constexpr std::string_view kName = "name";
constexpr std::string_view kDatatype = "datatype";
constexpr std::string_view kRows = "rows";
constexpr std::string_view kRowsAffected = "rows_affected";
constexpr std::string_view kDuration = "duration";

// Bytes of the head: the four-pair map header, "columns" with its list, and
// the "rows" key.
inline std::size_t query_head_size(SizePass& pass, const std::vector<cell::QueryColumn>& columns) {
  std::size_t n = 2 + pass.text(kColumns) + pass.header(columns.size(), PackedSubject::ColumnList);
  for (const auto& c : columns) n += 2 + pass.text(kName) + pass.text(c.name) + pass.text(kDatatype) + pass.text(c.datatype);
  return n + pass.text(kRows);
}

inline void write_query_head(PackedWriter& w, const std::vector<cell::QueryColumn>& columns) {
  w.write_len_header(PackedTag::Map8, 4);
  w.write_text(kColumns);
  w.write_len_header(PackedTag::Array8, columns.size());
  for (const auto& c : columns) {
    w.write_len_header(PackedTag::Map8, 2);
    w.write_text(kName);
    w.write_text(c.name);
    w.write_text(kDatatype);
    w.write_text(c.datatype);
  }
  w.write_text(kRows);
}

}  // namespace velmorine::ipc::detail
