// Engines that send every cell as text (ClickHouse, Databend, BigQuery) turn
// the texts of numeric columns into numbers with these, one rule for all:
//
//   integer  an optional "+" (or "-" for a signed kind) and one or more ASCII
//            digits, nothing else; leading zeros allowed, out of range fails
//   float    an optional sign, digits with an optional point and fraction (a
//            digit on at least one side), an optional exponent; or "inf",
//            "infinity", "nan" in any letter case; correctly rounded in the
//            kind's own width, beyond its range an infinity of that sign
//
//   auto v = cell::integer_text<std::int8_t>("-128");   // -128
//   if (!v) v.error() == cell::IntTextError::TooLarge ...
//   auto f = cell::float_text<float>("1e3");            // 1000.0f
#pragma once

#include <runtime/result.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace velmorine::cell {

enum class IntTextError : std::uint8_t { Empty, InvalidDigit, TooLarge, TooSmall };

// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", "number too small to fit in target type".
std::string_view int_text_error_text(IntTextError e);

namespace detail {
Result<std::uint64_t, IntTextError> unsigned_magnitude(std::string_view digits, std::uint64_t max);
}

// Digits are read left to right and the first problem decides: a non-digit
// after an overflowing prefix still reads as an invalid digit.
template <class T>
Result<T, IntTextError> integer_text(std::string_view text) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  if (text.empty()) return fail(IntTextError::Empty);
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    if (negative && !std::is_signed_v<T>) return fail(IntTextError::InvalidDigit);
    text.remove_prefix(1);
    if (text.empty()) return fail(IntTextError::InvalidDigit);
  }
  using U = std::make_unsigned_t<T>;
  const std::uint64_t max = negative ? static_cast<std::uint64_t>(static_cast<U>(std::numeric_limits<T>::max())) + 1
                                     : static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  auto m = detail::unsigned_magnitude(text, max);
  if (!m) return fail(m.error() == IntTextError::TooLarge && negative ? IntTextError::TooSmall : m.error());
  if (negative) return static_cast<T>(static_cast<U>(~*m + 1));
  return static_cast<T>(*m);
}

// None for a text outside the form above (an empty one included).
std::optional<double> double_text(std::string_view text);
std::optional<float> single_text(std::string_view text);

template <class T>
std::optional<T> float_text(std::string_view text) {
  if constexpr (std::is_same_v<T, float>)
    return single_text(text);
  else
    return double_text(text);
}

}  // namespace velmorine::cell
