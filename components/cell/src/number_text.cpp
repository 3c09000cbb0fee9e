/*
 * Converts number texts along two separate paths. For integers, integer_text in the header strips
 * the sign and works out a limit, and unsigned_magnitude reads the bare digits against it. For
 * floats, double_text and single_text share parse_float, which handles the sign and the words, has
 * decimal_literal check the shape, and then converts.
 */
#include <cell/number_text.hpp>
#include <runtime/ascii_case.hpp>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace velmorine::cell {

std::string_view int_text_error_text(IntTextError e) {
  switch (e) {
    case IntTextError::Empty: return "cannot parse integer from empty string";
    case IntTextError::InvalidDigit: return "invalid digit found in string";
    case IntTextError::TooLarge: return "number too large to fit in target type";
    case IntTextError::TooSmall: return "number too small to fit in target type";
  }
  return {};
}

namespace detail {

Result<std::uint64_t, IntTextError> unsigned_magnitude(std::string_view digits, std::uint64_t max) {
  std::uint64_t value = 0;
  bool over = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return fail(IntTextError::InvalidDigit);
    if (over) continue;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, so value itself cannot wrap. With a max of 127 and
    // the text 128, value is 12 and d is 8; (127 - 8) / 10 is 11, and 12 is above it.
    if (value > (max - d) / 10) {
      over = true;
      continue;
    }
    value = value * 10 + d;
  }
  if (over) return fail(IntTextError::TooLarge);
  return value;
}

}  // namespace detail

namespace {

// The literal's shape alone; the value comes from the standard conversion.
bool decimal_literal(std::string_view s) {
  std::size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the point share one count, so "5." and ".5" pass and "." fails.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

template <class T>
std::optional<T> parse_float(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (runtime::ascii_iequals(body, "inf") || runtime::ascii_iequals(body, "infinity"))
    return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
  if (runtime::ascii_iequals(body, "nan")) return negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
  // Checks the full text, not body: from "+-1" the body is "-1", which from_chars would accept.
  if (!decimal_literal(text)) return std::nullopt;
  T value{};
  // from_chars takes no leading plus, hence the sign was removed first.
  auto r = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range (an infinity) or below the smallest subnormal (a
    // zero): the C conversion says which, in the fixed "C" locale.
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // The C functions need a terminating zero, which a string_view does not promise.
    const std::string copy(body);
    if constexpr (std::is_same_v<T, float>)
      value = strtof_l(copy.c_str(), nullptr, c_locale);
    else
      value = strtod_l(copy.c_str(), nullptr, c_locale);
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  // Negating at the end also keeps the sign of zero and of an infinity: "-0" gives -0.0.
  return negative ? -value : value;
}

}  // namespace

std::optional<double> double_text(std::string_view text) { return parse_float<double>(text); }
std::optional<float> single_text(std::string_view text) { return parse_float<float>(text); }

}  // namespace velmorine::cell
