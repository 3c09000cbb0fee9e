/*
 * Turns one column's value setting into one SQL literal, appended to the caller's string with
 * fresh random data on each call. check_insert_value has to pass first: it refuses ranges that
 * cannot be drawn from, and append_value takes the bounds as given because it runs for every row.
 * append_value branches on the kind of setting and leaves the content to small appenders, which
 * write bare text while it adds the quotes around random values. Randomness comes from the calling
 * thread's buffer, except for UUID bytes, which are read straight from the system.
 */
#include <batch_insert/generate.hpp>
#include <batch_insert/random.hpp>
#include <runtime/hex.hpp>

#include <charconv>
#include <cmath>
#include <string_view>

namespace velmorine::batch_insert {
namespace {

constexpr std::string_view kTextAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Digits stand once and letters twice. append_distinct picks positions, not characters, so one
// address can hold the same letter twice but a digit once at most.
constexpr std::string_view kLocalPartSet =
    "0123456789abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDomainSet = "abcdefghijklmnopqrstuvwxyz";
// "io" stands among the generic names and the country codes alike.
constexpr std::string_view kSuffixes[] = {
    "com", "org", "net", "edu", "app", "art", "blog", "box", "city", "cloud", "club", "company", "dev", "global",
    "host", "info", "io", "link", "live", "news", "one", "online", "page", "plus", "shop", "site", "store", "studio",
    "tech", "today", "top", "video", "work", "xyz",
    "ac", "ad", "ae", "af", "ag", "ai", "al", "am", "ao", "aq", "ar", "as", "at", "au", "aw", "ax", "az", "ba", "bb",
    "bd", "be", "bf", "bg", "bh", "bi", "bj", "bm", "bn", "bo", "br", "bs", "bt", "bw", "by", "bz", "ca", "cc", "cd",
    "cf", "cg", "ch", "ci", "ck", "cl", "cm", "cn", "co", "cr", "cu", "cv", "cw", "cx", "cy", "cz", "de", "dj", "dk",
    "dm", "do", "dz", "ec", "ee", "eg", "er", "es", "et", "eu", "fi", "fj", "fk", "fm", "fo", "fr", "ga", "gd", "ge",
    "gf", "gg", "gh", "gi", "gl", "gm", "gn", "gp", "gq", "gr", "gs", "gt", "gu", "gw", "gy", "hk", "hm", "hn", "hr",
    "ht", "hu", "id", "ie", "il", "im", "in", "io", "iq", "ir", "is", "it", "je", "jm", "jo", "jp", "ke", "kg", "kh",
    "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la", "lb", "lc", "li", "lk", "lr", "ls", "lt", "lu", "lv", "ly",
    "ma", "mc", "md", "me", "mg", "mh", "mk", "ml", "mm", "mn", "mo", "mp", "mq", "mr", "ms", "mt", "mu", "mv", "mw",
    "mx", "my", "mz", "na", "nc", "ne", "nf", "ng", "ni", "nl", "no", "np", "nr", "nu", "nz", "om", "pa", "pe", "pf",
    "pg", "ph", "pk", "pl", "pm", "pn", "pr", "ps", "pt", "pw", "py", "qa", "re", "ro", "rs", "ru", "rw", "sa", "sb",
    "sc", "sd", "se", "sg", "sh", "si", "sk", "sl", "sm", "sn", "so", "sr", "ss", "st", "su", "sv", "sx", "sy", "sz",
    "tc", "td", "tf", "tg", "th", "tj", "tk", "tl", "tm", "tn", "to", "tr", "tt", "tv", "tw", "tz", "ua", "ug", "uk",
    "us", "uy", "uz", "va", "vc", "ve", "vg", "vi", "vn", "vu", "wf", "ws", "ye", "yt", "za", "zm", "zw",
};
// The repeated "io" is kept as two entries, so it is drawn with a chance of 2 in 279.
static_assert(std::size(kSuffixes) == 279);
static_assert(kLocalPartSet.size() == 62);

constexpr std::uint64_t kMaxSeconds = 4102444800;  // 2100-01-01 00:00:00 UTC

// The longest 64-bit value, -9223372036854775808, takes 20 characters, so the buffer holds any
// integer passed here.
void append_decimal(std::string& out, auto v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Needs v below 100: 7 gives "07", but 100 would give a first character past '9'.
void append_two(std::string& out, unsigned v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// n entries of `set` at distinct positions, in the order they were drawn: a
// partial Fisher-Yates shuffle of the positions.
void append_distinct(std::string& out, std::string_view set, std::size_t n) {
  // The set must fit in 64 entries (the larger one has 62), and n must not exceed its size, or the
  // bound passed to random_below would reach 0.
  char pool[64];
  set.copy(pool, set.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Positions before i are already used, so j comes from i to the end: with 26 letters and i =
    // 2, from the 24 positions 2..25.
    std::size_t j = i + random_below(set.size() - i);
    std::swap(pool[i], pool[j]);
    out.push_back(pool[i]);
  }
}

bool is_leap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void append_date(std::string& out) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  auto year = static_cast<unsigned>(random_between(1900, 2100));
  auto month = static_cast<unsigned>(random_between(1, 12));
  // The day is drawn last because its limit depends on year and month. 1900 and 2100 are not leap
  // years but 2000 is, so February 29 can appear in 2000 and not in 1900.
  unsigned days = kDays[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
  auto day = static_cast<unsigned>(random_between(1, days));
  append_decimal(out, year);
  out.push_back('-');
  append_two(out, month);
  out.push_back('-');
  append_two(out, day);
}

void append_time(std::string& out) {
  append_two(out, static_cast<unsigned>(random_below(24)));
  out.push_back(':');
  append_two(out, static_cast<unsigned>(random_below(60)));
  out.push_back(':');
  append_two(out, static_cast<unsigned>(random_below(60)));
}

void append_uuid(std::string& out) {
  auto b = system_random_16();
  // Marks a version 4 UUID: the high half of byte 6 becomes 4 (0xab gives 0x4b), and the top two
  // bits of byte 8 become binary 10 (0xff gives 0xbf). The other 122 bits stay random.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    runtime::append_hex_byte(out, b[i]);
  }
}

// Writes the highest byte first, so 0xC0A80001 gives 192.168.0.1.
void append_ipv4(std::string& out, std::uint32_t bits) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    append_decimal(out, (bits >> shift) & 0xff);
    if (shift) out.push_back('.');
  }
}

// A float difference that stays finite is the test of a usable range.
bool float_range_ok(float lo, float hi) {
  // Two finite bounds can still be too far apart: -3e38 to 3e38 differs by 6e38, which overflows a
  // float to infinity and would spoil the scaling in append_value.
  if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return false;
  return std::isfinite(hi - lo);
}

}  // namespace

// Also used to put refused bounds into an error message, so infinities and NaN can arrive here and
// come out as words such as "inf".
void append_float(std::string& out, float v) {
  char buf[64];
  // Fixed notation with no precision is the shortest text that reads back
  // as the same float, written positionally.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

void append_ipv6(std::string& out, const std::array<std::uint16_t, 8>& g) {
  // IPv4-mapped addresses keep dotted form for the last 32 bits: groups 0xc000 and 0x0201 after
  // the prefix give ::ffff:192.0.2.1.
  bool mapped = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xffff;
  if (mapped) {
    out += "::ffff:";
    append_ipv4(out, (std::uint32_t{g[6]} << 16) | g[7]);
    return;
  }
  // The longest run of two or more zero groups, the first of equal runs.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (g[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    // Starting best_len at 1 leaves a lone zero group written as 0, and the strict comparison
    // keeps the earlier of two equal runs.
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  char buf[8];
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      out += "::";
      i += best_len - 1;
      continue;
    }
    // "::" already ends in a colon, so the group right after the run adds none. For
    // 2001:db8:0:0:1:0:0:1 the run starts at 2 with length 2, group 4 follows without a colon, and
    // the result is 2001:db8::1:0:0:1.
    if (i > 0 && i != best + best_len) out.push_back(':');
    auto r = std::to_chars(buf, buf + sizeof buf, g[i], 16);
    out.append(buf, r.ptr);
  }
}

// Equal bounds pass and yield a constant number or length. Kinds without bounds pass untouched.
Result<void, BatchInsertError> check_insert_value(const InsertValue& value) {
  auto bad = [](std::string d) { return fail(BatchInsertError{BatchInsertError::Kind::UnusableBounds, std::move(d)}); };
  if (auto* v = std::get_if<RandomInteger>(&value); v && v->min > v->max)
    return bad("integer minimum " + std::to_string(v->min) + " is above maximum " + std::to_string(v->max));
  if (auto* v = std::get_if<RandomText>(&value); v && v->min > v->max)
    return bad("text length minimum " + std::to_string(v->min) + " is above maximum " + std::to_string(v->max));
  if (auto* v = std::get_if<RandomFloat>(&value); v && !float_range_ok(v->min, v->max)) {
    std::string lo, hi;
    append_float(lo, v->min);
    append_float(hi, v->max);
    return bad("float range " + lo + " to " + hi + " cannot be sampled");
  }
  return {};
}

// The case numbers are positions in the InsertValue variant, so they must follow the order of its
// alternatives. Where a case calls std::get, a mismatch throws; cases such as 6, 7 or 10 would
// just write the wrong kind of value.
void append_value(std::string& out, const InsertValue& value, LiteralStyle style) {
  switch (value.index()) {
    case 0: out += "DEFAULT"; return;
    case 1: out += "NULL"; return;
    case 2: {
      const auto& v = std::get<CustomValue>(value);
      // Raw text goes in unquoted and unescaped, so "1 + 1" reaches the engine as an expression.
      if (v.raw) out += v.value;
      else append_quoted(out, v.value, style);
      return;
    }
    case 3: {
      const auto& v = std::get<RandomInteger>(value);
      append_decimal(out, random_between_signed(v.min, v.max));
      return;
    }
    case 4: {
      const auto& v = std::get<RandomFloat>(value);
      // 23 bits convert to float exactly and u stays below 1. For raw bits 0x80000000, u is
      // 4194304 / 8388608 = 0.5, so a range of -1000 to 1000 gives 0. Rounding in the final sum
      // can still land on max.
      float u = static_cast<float>(random_u32() >> 9) / 8388608.0f;  // top 23 bits / 2^23
      float diff = v.max - v.min;
      float prod = diff * u;
      float x = v.min + prod;
      append_float(out, x);
      return;
    }
    case 5: {
      const auto& v = std::get<RandomText>(value);
      // A length of 0 gives the empty literal ''. The alphabet holds no quote or backslash, so the
      // text needs no escaping in either style.
      std::uint64_t n = random_between(v.min, v.max);
      out.reserve(out.size() + n + 2);
      out.push_back('\'');
      for (std::uint64_t i = 0; i < n; ++i) out.push_back(kTextAlphabet[random_below(kTextAlphabet.size())]);
      out.push_back('\'');
      return;
    }
    case 6: out += (random_u32() & 1) ? "TRUE" : "FALSE"; return;
    case 7:
      out.push_back('\'');
      append_uuid(out);
      out.push_back('\'');
      return;
    case 8: {
      out.push_back('\'');
      // At most 16 + 1 + 8 + 1 + 7 = 33 characters, the longest suffix being "company".
      append_distinct(out, kLocalPartSet, random_between(1, 16));
      out.push_back('@');
      append_distinct(out, kDomainSet, random_between(1, 8));
      out.push_back('.');
      out += kSuffixes[random_below(std::size(kSuffixes))];
      out.push_back('\'');
      return;
    }
    case 9: {
      auto kind = std::get<RandomIpAddress>(value).contain;
      // The coin is tossed only when both families are allowed; a fixed family spends no random
      // bytes on the choice.
      bool v6 = kind == IpAddressKind::IPv6 || (kind == IpAddressKind::IPv4OrIPv6 && (random_u32() & 1));
      out.push_back('\'');
      if (v6) {
        std::array<std::uint16_t, 8> g{};
        std::uint64_t hi = random_u64(), lo = random_u64();
        for (int i = 0; i < 4; ++i) {
          // Cuts the two words into 16-bit groups from the top down, with shifts of 48, 32, 16 and
          // 0.
          g[i] = static_cast<std::uint16_t>(hi >> (48 - 16 * i));
          g[4 + i] = static_cast<std::uint16_t>(lo >> (48 - 16 * i));
        }
        append_ipv6(out, g);
      } else {
        append_ipv4(out, random_u32());
      }
      out.push_back('\'');
      return;
    }
    case 10:
      out.push_back('\'');
      append_date(out);
      out.push_back('\'');
      return;
    case 11:
      out.push_back('\'');
      append_time(out);
      out.push_back('\'');
      return;
    case 12:
      out.push_back('\'');
      append_date(out);
      out.push_back(' ');
      append_time(out);
      out.push_back('\'');
      return;
    case 13: {
      bool ms = std::get<RandomUnixTimestamp>(value).ms;
      // Milliseconds are drawn over their own full range, up to 4102444800000, so the last three
      // digits vary too.
      append_decimal(out, random_between(0, ms ? kMaxSeconds * 1000 : kMaxSeconds));
      return;
    }
  }
}

}  // namespace velmorine::batch_insert
