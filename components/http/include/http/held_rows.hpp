// What an engine holds while it turns a reply body into rows. A result's
// limit bounds the memory it takes: the reply bytes still held and the rows
// converted from them count together, so a body near the limit cannot be
// kept next to rows as large again.
#pragma once

#include <cell/cell_value.hpp>

#include <cstddef>

namespace velmorine::http {

// The memory one converted value or row holds: the cells themselves and
// the texts, bytes and nested values they own.
std::size_t held_bytes(const cell::CellValue& value);
std::size_t held_bytes(const cell::Row& row);

}  // namespace velmorine::http
