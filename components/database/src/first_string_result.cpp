/*
 * Moves out the first row's first cell when it holds a string; no rows, no cells or another type
 * gives an IO error.
 */
#include <database/run.hpp>

namespace velmorine::database {

Result<std::string, DatabaseError> first_string_result(cell::Rows rows) {
  if (!rows.empty() && !rows.front().empty()) {
    if (auto* text = rows.front().front().get_if<std::string>()) return std::move(*text);
  }
  return fail(DatabaseError::io("Received no result of type 'String'"));
}

}  // namespace velmorine::database
