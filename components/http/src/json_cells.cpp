/*
 * Converts a parsed JSON value into a database cell, consuming the value. Both public functions
 * share one conversion and differ only in the error text for an array that can't be read as bytes.
 */
#include <http/json_cells.hpp>

#include <json/cell_text.hpp>

#include <cstdint>
#include <limits>

namespace velmorine::http {

namespace {

Result<cell::CellValue, std::string> json_to_value(json::Value value, const char* blob_error) {
  switch (value.kind()) {
    case json::Kind::Null:
      return cell::CellValue(cell::Null{});
    case json::Kind::Bool:
      return cell::CellValue(value.as_bool());
    case json::Kind::Unsigned: {
      const std::uint64_t u = value.as_unsigned();
      // Integers become signed whenever they fit, so 9223372036854775807 is stored as int64 and
      // 9223372036854775808 stays unsigned.
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return cell::CellValue(static_cast<std::int64_t>(u));
      return cell::CellValue(u);
    }
    case json::Kind::Negative:
      return cell::CellValue(value.as_negative());
    case json::Kind::Float:
      return cell::CellValue(value.as_float());
    case json::Kind::String:
      return cell::CellValue(std::move(value.as_string()));
    case json::Kind::Array: {
      // An array is taken as a blob, not as a list of cells; if the conversion to bytes fails, the
      // caller's blob_error is returned.
      auto bytes = json::bytes_from_json_array(value.as_array());
      if (!bytes) return fail(std::string(blob_error));
      return cell::CellValue(std::move(*bytes));
    }
    case json::Kind::Object:
      // Objects have no cell form here and leave the switch for the error below.
      break;
  }
  return fail(std::string("Unsupported 'object' value."));
}

}  // namespace

Result<cell::CellValue, std::string> rqlite_json_to_value(json::Value value) {
  return json_to_value(std::move(value), "Invalid 'blob' value.");
}

Result<cell::CellValue, std::string> d1_json_to_value(json::Value value) {
  return json_to_value(std::move(value), "Invalid blob value.");
}

}  // namespace velmorine::http
