// One generated value as SQL text, ready to stand in a VALUES row.
#pragma once

#include <batch_insert/error.hpp>
#include <batch_insert/insert_value.hpp>
#include <batch_insert/literal.hpp>
#include <runtime/result.hpp>

#include <string>

namespace velmorine::batch_insert {

// Refuses a generator whose range cannot be sampled (min above max, or a
// float range whose width is no finite float). Callers check every
// generator once before the first row, so a batch never stops half-way.
Result<void, BatchInsertError> check_insert_value(const InsertValue& value);

// Appends the value text of one draw. The value must have passed
// check_insert_value.
void append_value(std::string& out, const InsertValue& value, LiteralStyle style);

inline std::string generate_value(const InsertValue& value, LiteralStyle style = LiteralStyle::Standard) {
  std::string out;
  append_value(out, value, style);
  return out;
}

// Writers of the formats, exposed for their tests.
void append_float(std::string& out, float v);
void append_ipv6(std::string& out, const std::array<std::uint16_t, 8>& groups);

}  // namespace velmorine::batch_insert
