// Reading a column's type from the metadata, and a value of that type from a
// row, into the cell the engine hands on.
#pragma once

#include "wire.hpp"

#include <tds/error.hpp>
#include <tds/type_info.hpp>
#include <cell/cell_value.hpp>
#include <runtime/result.hpp>

namespace velmorine::tds {

// False for a type code this client does not know.
bool read_type_info(Reader& r, TypeInfo& t);
// One value as it stands in a row (its length prefix included).
Result<cell::CellValue, TdsError> read_value(Reader& r, const TypeInfo& t);
// The value's bytes without their prefix, converted by the column's type.
Result<cell::CellValue, TdsError> convert(const TypeInfo& t, std::span<const std::uint8_t> data);

}  // namespace velmorine::tds
