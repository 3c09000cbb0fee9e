// The fixed keys of the `sql_query` reply map (internal).
#pragma once

#include <string_view>

namespace velmorine::ipc::detail {

constexpr std::string_view kColumns = "columns";
constexpr std::string_view kName = "name";
constexpr std::string_view kDatatype = "datatype";
constexpr std::string_view kRows = "rows";
constexpr std::string_view kRowsAffected = "rows_affected";
constexpr std::string_view kDuration = "duration";

}  // namespace velmorine::ipc::detail
