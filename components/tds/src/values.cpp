/*
 * Writes decoded values as text: dates, times, offsets, decimals, money and GUIDs. The functions
 * hold no state. Decimals and money both go through scaled_text, which places the decimal point in
 * an integer's digits, so no value passes through floating point.
 */
#include <tds/values.hpp>

#include <runtime/hex.hpp>

#include <cstdio>

namespace velmorine::tds {
namespace {

std::string two(unsigned v) {
  char b[16];  // room for any unsigned, not only two digits
  std::snprintf(b, sizeof b, "%02u", v);
  return b;
}

// Written by hand because printf has no conversion for 128-bit integers.
std::string unsigned_text(unsigned __int128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v != 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

std::string scaled_text(bool negative, unsigned __int128 magnitude, unsigned scale) {
  std::string digits = unsigned_text(magnitude);
  // Pads so that at least one digit stands before the point: 5 with scale 2 becomes "005" and then
  // "0.05". With scale 0 the text still gets a fraction, as in "12.0".
  if (digits.size() < scale + 1) digits.insert(0, scale + 1 - digits.size(), '0');
  std::string out = negative ? "-" : "";
  if (scale == 0) return out + digits + ".0";
  out += digits.substr(0, digits.size() - scale);
  out += '.';
  out += digits.substr(digits.size() - scale);
  return out;
}

}  // namespace

// Day 0 is 0001-01-01: z = 306 gives era 0, yoe 0, doy 306 and mp 10, hence day 1 of month 1, and
// the year goes from 0 to 1.
std::string date_text(std::int64_t days) {
  // Civil date from a day count (proleptic Gregorian), counted from 0000-03-01.
  std::int64_t z = days + 306;  // 0001-01-01 is 306 days after 0000-03-01
  // An era is 400 years, or 146097 days. The adjustment makes the division round down for negative
  // z, so that doe stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // The years counted here start in March, so January and February belong to the next calendar
  // year.
  if (m <= 2) ++y;
  char b[32];
  // Four digits for years 0 to 9999, a sign outside them: 10000 becomes "+10000".
  if (y >= 0 && y <= 9999) std::snprintf(b, sizeof b, "%04lld", static_cast<long long>(y));
  else std::snprintf(b, sizeof b, "%+05lld", static_cast<long long>(y));
  return std::string(b) + "-" + two(m) + "-" + two(d);
}

// Hours are not padded, and the fraction loses its trailing zeros but keeps one digit: 0 gives
// "0:00:00.0" and 1500000000 gives "0:00:01.5".
std::string time_text(std::uint64_t ns) {
  const std::uint64_t second = 1000000000ULL;
  const std::uint64_t h = ns / (3600 * second);
  const std::uint64_t m = ns / (60 * second) % 60;
  const std::uint64_t s = ns / second % 60;
  char frac[16];
  std::snprintf(frac, sizeof frac, "%09llu", static_cast<unsigned long long>(ns % second));
  std::string f = frac;
  while (f.size() > 1 && f.back() == '0') f.pop_back();
  return std::to_string(h) + ":" + two(static_cast<unsigned>(m)) + ":" + two(static_cast<unsigned>(s)) + "." + f;
}

std::string offset_text(std::int32_t minutes) {
  const bool negative = minutes < 0;
  // Widened before negating, since the lowest 32-bit value has no positive counterpart. -90 gives
  // "-01:30:00".
  const unsigned a = static_cast<unsigned>(negative ? -static_cast<std::int64_t>(minutes) : minutes);
  return std::string(negative ? "-" : "+") + two(a / 60) + ":" + two(a % 60) + ":00";
}

std::string decimal_text(bool negative, std::span<const std::uint8_t> magnitude, std::uint8_t scale) {
  unsigned __int128 v = 0;
  // The magnitude is little-endian. The result holds 16 bytes; a longer span would lose its high
  // ones.
  for (std::size_t i = magnitude.size(); i-- > 0;) v = (v << 8) | magnitude[i];
  // Zero is written without a sign even when the value is marked negative.
  return scaled_text(negative && v != 0, v, scale);
}

std::string money_text(std::int64_t v) {
  const bool negative = v < 0;
  // Adds 1 before negating and again after, because negating the lowest 64-bit value directly
  // would overflow. The unit is a ten-thousandth: 123456 gives "12.3456".
  const unsigned __int128 a = negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  return scaled_text(negative, a, 4);
}

std::string guid_text(std::span<const std::uint8_t, 16> b) {
  // The first three groups are stored little-endian, the last two as written.
  static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    runtime::append_hex_byte(out, b[order[i]]);
  }
  return out;
}

}  // namespace velmorine::tds
