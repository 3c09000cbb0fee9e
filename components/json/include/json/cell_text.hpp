// Turning parsed JSON into result cell contents (the engine adapters wrap
// these into CellValue String and Bytes cells).
//
//   std::string text = json::pretty_cell_text(std::move(value));  // indented JSON
//   auto blob = json::bytes_from_json_array(value.as_array());     // [0,255] -> 00 FF
//   if (!blob) report_invalid_blob();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <json/value.hpp>

namespace velmorine::json {

// The value as two-space indented JSON with members in the value's order
// (sorted, for a parsed argument or engine reply); no final line break.
std::string pretty_cell_text(Value value);

// The bytes of an array whose every element is an unsigned integer up to
// 255; none at the first other element (256, -1, 1.0, text, null...).
std::optional<std::vector<std::uint8_t>> bytes_from_json_array(const Array& elements);

}  // namespace velmorine::json
