// Column type names and cell conversions of the MySQL text protocol: every
// value arrives as bytes (or NULL) and is turned into a cell by its column's
// type code, flags and declared length.
//
//   ColumnInfo col{type_code, flags, length};
//   std::string name = type_name(col);                   // "tinyint unsigned"
//   auto cell = convert_value(col, bytes);               // I8..U64, F32, F64, String, Bytes, Null
//   if (!cell) show(cell.error().message());             // "parse int: ..."
#pragma once

#include <cell/cell_value.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::mysql {

inline constexpr std::uint16_t unsigned_flag = 0x20;
inline constexpr std::uint16_t binary_flag = 0x80;

struct ColumnInfo {
  std::uint8_t type = 0;
  std::uint16_t flags = 0;
  std::uint32_t length = 0;  // declared length; the bit count of a BIT column
};

// The column's datatype text; codes outside the protocol's list give "unknown".
std::string_view type_name(const ColumnInfo& column);

enum class ValueErrorKind : std::uint8_t { InvalidUtf8, ParseInt, ParseFloat, ParseJson, ParseGeometry };

struct MySqlValueError {
  ValueErrorKind kind;
  std::string detail;
  // "invalid UTF-8: {}", "parse int: {}", "parse float: {}", "parse JSON: {}", "parse geometry: {}"
  std::string message() const;
  friend bool operator==(const MySqlValueError&, const MySqlValueError&) = default;
};

// How one column's values become cells; chosen once per column.
enum class Conversion : std::uint8_t {
  Text, TextOrBytes, AlwaysNull, BitString, HexText, PrettyJson, Wkt,
  I8, U8, I16, U16, I32, U32, I64, U64, F32, F64,
};
Conversion conversion_of(const ColumnInfo& column);

// Writes the cell for one non-NULL value into `out`.
Result<void, MySqlValueError> convert_into(cell::CellValue& out, Conversion how, const ColumnInfo& column,
                                           std::string_view bytes);
inline Result<cell::CellValue, MySqlValueError> convert_value(const ColumnInfo& column, std::string_view bytes) {
  cell::CellValue out;
  auto done = convert_into(out, conversion_of(column), column, bytes);
  if (!done) return fail(std::move(done.error()));
  return out;
}

// The pieces, for their own tests. Descriptions are the texts that follow the
// error prefixes above.
std::optional<std::string> utf8_problem(std::string_view bytes);
std::string bit_string(std::string_view bytes, std::uint32_t bits);
std::string hex_text(std::string_view bytes);
Result<std::string, std::string> geometry_to_wkt(std::string_view value);

}  // namespace velmorine::mysql
