// The one result record of every engine's query: what `sql_query` replies.
#pragma once

#include <cell/cell_value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::cell {

struct QueryColumn {
  std::string name;      // as the engine reports it
  std::string datatype;  // the engine's own type name; may be empty
  friend bool operator==(const QueryColumn&, const QueryColumn&) = default;
};

// Fields in declared order, which is also the order the reply writes them.
struct QueryOutput {
  std::vector<QueryColumn> columns;
  Rows rows;                                 // each row one cell per column, in column order
  std::optional<std::uint64_t> rows_affected;
  std::uint32_t duration = 0;                // whole milliseconds
  friend bool operator==(const QueryOutput&, const QueryOutput&) = default;
};

}  // namespace velmorine::cell
