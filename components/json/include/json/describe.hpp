// How reading errors describe the value they found, the first "{}" of
// "invalid type: {}, expected {}":
//
//   null                  null
//   boolean `true`        a boolean
//   integer `-5`          an integer (negative ones with their sign)
//   floating point `5.0`  any other number: shortest digits, always with a
//                         fraction or an exponent (1e16, 1.5e-7), or NaN/inf
//   string "a\"b"         a text, quoted with backslash escapes
//   sequence              an array
//   map                   an object
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.hpp>

namespace velmorine::json {

std::string describe(const Value& value);
std::string describe_bool(bool b);
std::string describe_unsigned(uint64_t v);
std::string describe_signed(int64_t v);
std::string describe_float(double v);
// The word string, a blank and the quoted text. Inside the quotes " and \ get
// a backslash; line feed, carriage return, tab and U+0000 become \n \r \t \0;
// combining marks and characters that do not print become \u{hex}.
std::string describe_string(std::string_view text);
// Only the quoted text of describe_string.
void append_quoted_debug(std::string& out, std::string_view text);

}  // namespace velmorine::json
