// Turning parsed JSON into result cell contents (the engine adapters wrap
// these into CellValue String and Bytes cells).
//
//   std::string text = json::pretty_cell_text(std::move(value));  // indented JSON
//   auto shown = json::pretty_cell_text_as_written(R"({"b":1.50,"a":"\u00e9"})");
//   // {\n  "a": "\u00e9",\n  "b": 1.50\n}: numbers and strings as written
//   auto blob = json::bytes_from_json_array(value.as_array());     // [0,255] -> 00 FF
//   if (!blob) report_invalid_blob();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <json/error.hpp>
#include <json/value.hpp>

namespace velmorine::json {

// The value as two-space indented JSON with members in the value's order
// (sorted, for a parsed argument or engine reply); no final line break.
std::string pretty_cell_text(Value value);

// A JSON text in the same layout, with every number and string kept exactly
// as written (a long or precise number digit for digit, escapes as they
// were) and the members of each object in ascending byte order of their
// decoded keys, the last of repeated keys kept. The grammar and the error
// texts are the reader's; containers may nest 128 deep.
Result<std::string> pretty_cell_text_as_written(std::string_view text);

// The bytes of an array whose every element is an unsigned integer up to
// 255; none at the first other element (256, -1, 1.0, text, null...).
std::optional<std::vector<std::uint8_t>> bytes_from_json_array(const Array& elements);

}  // namespace velmorine::json
