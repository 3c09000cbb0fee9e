/*
 * Reads two date forms into seconds since the epoch plus nanoseconds, and writes such an instant
 * as text. Parsing tries the ISO form first and the HTTP form second; both pick digits from fixed
 * positions and leave the range check and the day count to make. The calendar arithmetic uses
 * years that begin in March, so that a leap day is the last day of its year.
 */
#include "s3_time.hpp"

#include <array>
#include <cstdio>

namespace velmorine::kvdb::s3 {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February belong to the March-based year that began in the year before.
  y -= m <= 2;
  // Division truncates toward zero; taking off 399 first makes it round down for negative years,
  // so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. For 1 May the month index is 2, and (153 * 2 + 2) / 5 = 61, the days of
  // March and April together.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before the division by 365; otherwise the last days of a long era
  // would count as a year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

bool digits(std::string_view s, std::size_t at, std::size_t n, unsigned& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return true;
}

std::optional<Instant> make(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s,
                            std::uint32_t nanos) {
  // Second 60, a leap second, is accepted and counts as the first second of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return Instant{days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s, nanos};
}

// "Wed, 01 May 2024 08:30:00 GMT"
std::optional<Instant> http_date(std::string_view t) {
  static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  auto comma = t.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  t.remove_prefix(comma + 2);
  // With the weekday dropped unread, "01 May 2024 08:30:00 GMT" is exactly 24 characters, which
  // fixes the positions used below.
  if (t.size() != 24 || t.substr(20) != " GMT") return std::nullopt;
  unsigned d, y, h, mi, s;
  if (!digits(t, 0, 2, d) || !digits(t, 7, 4, y) || !digits(t, 12, 2, h) || !digits(t, 15, 2, mi) ||
      !digits(t, 18, 2, s))
    return std::nullopt;
  // An unknown month name leaves 0 here, which make refuses.
  unsigned mo = 0;
  for (unsigned i = 0; i < 12; ++i)
    if (t.substr(3, 3) == months[i]) mo = i + 1;
  return make(y, mo, d, h, mi, s, 0);
}

// "2024-05-01T08:30:00.250Z"
std::optional<Instant> iso_time(std::string_view t) {
  unsigned y, mo, d, h, mi, s;
  // The length check must come first: it keeps the fixed positions below, up to t[19], inside the
  // text.
  if (t.size() < 20 || !digits(t, 0, 4, y) || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' ||
      !digits(t, 8, 2, d) || (t[10] != 'T' && t[10] != 't') || !digits(t, 11, 2, h) || t[13] != ':' ||
      !digits(t, 14, 2, mi) || t[16] != ':' || !digits(t, 17, 2, s))
    return std::nullopt;
  std::size_t i = 19;
  std::uint32_t nanos = 0;
  if (t[i] == '.') {
    ++i;
    std::size_t n = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      // Digits after the ninth are accepted but dropped, so nanos stays below one billion.
      if (n < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(t[i] - '0');
      ++n, ++i;
    }
    if (n == 0) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".25" gives 25 with n = 2, and seven more zeros
    // make 250000000.
    for (; n < 9; ++n) nanos *= 10;
  }
  // Exactly one character may be left, the "Z"; an offset such as "+02:00" is refused.
  if (i + 1 != t.size() || (t[i] != 'Z' && t[i] != 'z')) return std::nullopt;
  return make(y, mo, d, h, mi, s, nanos);
}

}  // namespace

std::optional<Instant> parse_header_time(std::string_view text) {
  if (auto t = iso_time(text)) return t;
  return http_date(text);
}

std::string rfc3339_text(Instant t) {
  // Rounds down for times before 1970: -5 seconds gives day -1 and rest 86395, which is 23:59:55
  // on 1969-12-31.
  std::int64_t days = t.seconds >= 0 ? t.seconds / 86400 : (t.seconds - 86399) / 86400;
  std::int64_t rest = t.seconds - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[64];
  if (y < 1 || y > 9999) {
    std::string out = std::to_string(t.seconds);
    if (t.nanos) {
      std::snprintf(buf, sizeof buf, "%09u", t.nanos);
      std::string frac = buf;
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
      out += "." + frac;
    }
    return out;
  }
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                static_cast<long long>(rest % 60));
  std::string out = buf;
  // Digits finer than a microsecond are cut, not rounded: 999 nanoseconds print no fraction at
  // all.
  if (std::uint32_t micros = t.nanos / 1000; micros) {
    std::snprintf(buf, sizeof buf, "%06u", micros);
    std::string frac = buf;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out + "Z";
}

}  // namespace velmorine::kvdb::s3
