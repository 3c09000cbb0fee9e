// The cursor forms of a whole QueryOutput, for the engines whose clients
// answer one reply with everything in it.
#pragma once

#include <database/row_cursor.hpp>
#include <cell/query_output.hpp>

namespace velmorine::database {

inline QueryCursor query_cursor_of(cell::QueryOutput out) {
  return QueryCursor{std::move(out.columns), RowCursor(std::move(out.rows)), out.rows_affected, out.duration};
}

}  // namespace velmorine::database
