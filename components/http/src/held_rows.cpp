/*
 * Estimates the memory that cells and rows hold by adding each value's own size to its separately
 * owned storage, recursing through arrays and maps.
 */
#include <http/held_rows.hpp>

namespace velmorine::http {
namespace {

// A short text lives inside the cell itself.
std::size_t owned(const std::string& text) { return text.capacity() > 15 ? text.capacity() + 1 : 0; }

}  // namespace

// A text of capacity 31 adds 32 bytes, counting its terminator; one of capacity 15 adds none.
std::size_t held_bytes(const cell::CellValue& value) {
  std::size_t bytes = sizeof(cell::CellValue);
  if (const auto* text = value.get_if<std::string>()) bytes += owned(*text);
  else if (const auto* raw = value.get_if<cell::Bytes>()) bytes += raw->capacity();
  else if (const auto* array = value.get_if<cell::CellArray>())
    for (const auto& element : *array) bytes += held_bytes(element);
  else if (const auto* map = value.get_if<cell::CellMap>())
    for (const auto& entry : *map) bytes += sizeof(std::string) + owned(entry.key) + held_bytes(entry.value);
  return bytes;
}

std::size_t held_bytes(const cell::Row& row) {
  std::size_t bytes = sizeof(cell::Row);
  for (const auto& value : row) bytes += held_bytes(value);
  // Used slots were counted in the loop, so only spare ones are added: size 3 with capacity 4 adds
  // one cell.
  return bytes + (row.capacity() - row.size()) * sizeof(cell::CellValue);
}

}  // namespace velmorine::http
