// Integer, float and UTF-8 checks with the texts users see on a bad cell.
#include <pgsq/decode.hpp>

#include <runtime/ascii_case.hpp>
#include <runtime/ids.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velmorine::pgsq {
namespace {

using Kind = PgsqDecodeError::Kind;

// "invalid utf-8 sequence of {n} bytes from index {i}" or "incomplete utf-8
// byte sequence from index {i}", or nothing for valid text.
std::optional<std::string> utf8_problem(std::string_view s) {
  std::size_t i = 0;
  // Most cell texts are ASCII: pass over them eight bytes at a time.
  while (s.size() - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) need = 1;
    else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
    }
    for (int k = 1; k <= need; ++k) {
      if (i + k >= s.size()) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      auto c = static_cast<unsigned char>(s[i + k]);
      if (c < lo || c > hi) return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " + std::to_string(i);
      lo = 0x80;
      hi = 0xBF;
    }
    i += need + 1;
  }
  return std::nullopt;
}

// The common case in one pass: an optional sign and digits that fit. Nothing
// for every other text, which the exact rules below then judge.
template <class T>
std::optional<T> plain_integer(std::string_view s, bool allow_minus) {
  std::size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || (s[0] == '-' && allow_minus))) {
    negative = s[0] == '-';
    i = 1;
  }
  // Digits of T that can never overflow the 64-bit accumulator.
  if (i == s.size() || s.size() - i > static_cast<std::size_t>(std::numeric_limits<T>::digits10)) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(s[i]) - unsigned('0');
    if (d > 9) return std::nullopt;
    magnitude = magnitude * 10 + d;
  }
  // digits10 digits always fit T, either sign.
  return negative ? static_cast<T>(-static_cast<std::int64_t>(magnitude)) : static_cast<T>(magnitude);
}

template <class T>
Result<T, PgsqDecodeError> parse_integer(std::string_view s, bool allow_minus) {
  if (auto quick = plain_integer<T>(s, allow_minus)) return *quick;
  if (auto bad = utf8_problem(s)) return fail(PgsqDecodeError{Kind::InvalidUtf8, *bad});
  auto err = [](const char* text) { return fail(PgsqDecodeError{Kind::ParseInt, text}); };
  if (s.empty()) return err("cannot parse integer from empty string");
  bool negative = false;
  if (s[0] == '+' || (s[0] == '-' && allow_minus)) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return err("invalid digit found in string");
  for (char c : s) {
    if (c < '0' || c > '9') return err("invalid digit found in string");
  }
  // Accumulate in the wider unsigned magnitude, then range-check.
  unsigned long long magnitude = 0;
  const unsigned long long limit =
      negative ? static_cast<unsigned long long>(std::numeric_limits<T>::max()) + 1 : std::numeric_limits<T>::max();
  for (char c : s) {
    unsigned d = static_cast<unsigned>(c - '0');
    if (magnitude > (limit - d) / 10) {
      return err(negative ? "number too small to fit in target type" : "number too large to fit in target type");
    }
    magnitude = magnitude * 10 + d;
  }
  if (negative) return static_cast<T>(-static_cast<long long>(magnitude - 1) - 1);
  return static_cast<T>(magnitude);
}

// Plain decimal grammar: sign, digits with an optional point, optional exponent.
bool decimal_float_text(std::string_view s) {
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == n;
}

template <class T>
Result<T, PgsqDecodeError> parse_floating(std::string_view s) {
  if (auto bad = utf8_problem(s)) return fail(PgsqDecodeError{Kind::InvalidUtf8, *bad});
  if (s.empty()) return fail(PgsqDecodeError{Kind::ParseFloat, "cannot parse float from empty string"});
  std::string_view body = s;
  bool negative = false;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (runtime::ascii_iequals(body, "inf") || runtime::ascii_iequals(body, "infinity")) {
    return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
  }
  if (runtime::ascii_iequals(body, "nan")) return std::numeric_limits<T>::quiet_NaN();
  if (!decimal_float_text(s)) return fail(PgsqDecodeError{Kind::ParseFloat, "invalid float literal"});
  // from_chars rounds to nearest like strtod, without a terminated copy.
  std::string_view digits = s[0] == '+' ? s.substr(1) : s;
  T value{};
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc() && end == digits.data() + digits.size()) return value;
  // Beyond the range strtod/strtof give infinity, zero or a denormal, which
  // from_chars leaves to us.
  std::string text(s);
  if constexpr (std::is_same_v<T, float>) {
    return std::strtof(text.c_str(), nullptr);
  } else {
    return std::strtod(text.c_str(), nullptr);
  }
}

}  // namespace

std::string PgsqDecodeError::message() const {
  switch (kind) {
    case Kind::UnsupportedFormat: return "Unsupported format: Only support 'text' format";
    case Kind::InvalidUtf8: return "Invalid uft8: " + detail;
    case Kind::ParseInt: return "Parse int: " + detail;
    case Kind::ParseFloat: return "Parse float: " + detail;
    case Kind::InvalidBytes: return "Invalid bytes: bytes must start with '\\x'";
    case Kind::ParseBytes: return "Parse bytes: " + detail;
    case Kind::InvalidBool: return "Invalid bool: '" + detail + "'";
    case Kind::InvalidJson: return "Invalid JSON: " + detail;
  }
  return detail;
}

std::string lossy_text(std::string_view bytes) {
  if (!utf8_problem(bytes)) return std::string(bytes);
  return runtime::utf8_lossy(bytes);
}

Result<std::int16_t, PgsqDecodeError> parse_int2_text(std::string_view b) { return parse_integer<std::int16_t>(b, true); }
Result<std::int32_t, PgsqDecodeError> parse_int4_text(std::string_view b) { return parse_integer<std::int32_t>(b, true); }
Result<std::int64_t, PgsqDecodeError> parse_int8_text(std::string_view b) { return parse_integer<std::int64_t>(b, true); }
Result<std::uint32_t, PgsqDecodeError> parse_oid_text(std::string_view b) { return parse_integer<std::uint32_t>(b, false); }
Result<float, PgsqDecodeError> parse_float4_text(std::string_view b) { return parse_floating<float>(b); }
Result<double, PgsqDecodeError> parse_float8_text(std::string_view b) { return parse_floating<double>(b); }

// Shared with the bytea and JSON rules.
std::optional<std::string> decode_utf8_problem(std::string_view s) { return utf8_problem(s); }

}  // namespace velmorine::pgsq
