// Writing JSON text. Everything appends to one growing std::string.
//
//   std::string out = json::to_compact(value);     // {"a":null,"b":[1,2]}
//   std::string pretty = json::to_pretty(value);   // two-space indented, no final newline
//   json::append_string(out, "tab\there");         // "tab\there" with the escape
//   json::append_float(out, 1e16);                 // 1e16
//
// Escaping: " and \ get a backslash; U+0008, U+0009, U+000A, U+000C, U+000D
// become \b \t \n \f \r; other characters below U+0020 become \u00XX with
// lower-case hex digits; everything else ("/", U+007F, non-ASCII) is copied.
//
// Floats: the shortest digits that read back as the same double, laid out
// in plain decimal when 1e-5 <= |x| < 1e16 (whole numbers end in ".0") and
// as d.ddde-7 otherwise. NaN and infinities, which JSON cannot hold, are
// written as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.hpp>

namespace velmorine::json {

void append_string(std::string& out, std::string_view text);
void append_unsigned(std::string& out, uint64_t v);
void append_signed(std::string& out, int64_t v);
// The layout above for a finite value; NaN, inf and -inf as those words.
void append_float_text(std::string& out, double v);
// The same, but null for a value that is not finite.
void append_float(std::string& out, double v);
// A 32-bit float with its own shortest digits (0.1f is 0.1).
void append_float(std::string& out, float v);

void write_compact(std::string& out, const Value& value);
void write_pretty(std::string& out, const Value& value);
std::string to_compact(const Value& value);
std::string to_pretty(const Value& value);

}  // namespace velmorine::json
