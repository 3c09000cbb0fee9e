#include <mysql/values.hpp>

#include <json/cell_text.hpp>
#include <json/text_reader.hpp>
#include <runtime/hex.hpp>

#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace velmorine::mysql {

std::string MySqlValueError::message() const {
  switch (kind) {
    case ValueErrorKind::InvalidUtf8: return "invalid UTF-8: " + detail;
    case ValueErrorKind::ParseInt: return "parse int: " + detail;
    case ValueErrorKind::ParseFloat: return "parse float: " + detail;
    case ValueErrorKind::ParseJson: return "parse JSON: " + detail;
    case ValueErrorKind::ParseGeometry: return "parse geometry: " + detail;
  }
  return detail;
}

namespace {

// Length of the well-formed sequence at `i` (0 when there is none) and, for a
// broken one, how many bytes of it are a valid start.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& valid_prefix) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c >= 0xE0 && c <= 0xEF) { need = 2; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
  else if (c >= 0xF0 && c <= 0xF4) { need = 3; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
  else { valid_prefix = 0; return 0; }
  valid_prefix = 1;
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) { valid_prefix = s.size() - i; return 0; }  // truncated: marked by prefix reaching the end
    unsigned char d = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (d < l || d > h) return 0;
    ++valid_prefix;
  }
  return need + 1;
}

// Where the ASCII bytes from `i` on end: the first byte at or after `i` that
// is not ASCII, or the end. Eight bytes at a time, the last few too: most
// cell texts are all ASCII, and short.
std::size_t ascii_end(std::string_view s, std::size_t i) {
  constexpr std::uint64_t high = 0x8080808080808080ull;
  const std::size_t n = s.size();
  if constexpr (std::endian::native == std::endian::little) {
    auto first_high = [](std::uint64_t w) { return static_cast<std::size_t>(std::countr_zero(w & high)) / 8; };
    auto word_at = [&](std::size_t at) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + at, 8);
      return w;
    };
    for (; i + 8 <= n; i += 8)
      if (const std::uint64_t w = word_at(i); w & high) return i + first_high(w);
    if (i == n) return n;
    if (n >= 8) {
      // The last eight bytes, without those before `i` (the low ones).
      const std::uint64_t w = word_at(n - 8) & (~0ull << (8 * (i - (n - 8))));
      return w & high ? n - 8 + first_high(w) : n;
    }
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

std::optional<std::string> utf8_problem(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    i = ascii_end(s, i);
    if (i >= n) break;
    std::size_t prefix;
    std::size_t len = sequence_at(s, i, prefix);
    if (len) { i += len; continue; }
    if (i + prefix >= n && prefix > 0)
      return "incomplete utf-8 byte sequence from index " + std::to_string(i);
    return "invalid utf-8 sequence of " + std::to_string(prefix == 0 ? 1 : prefix) + " bytes from index " +
           std::to_string(i);
  }
  return std::nullopt;
}

namespace {

// utf8_problem, its call skipped for the all-ASCII text most values are.
inline std::optional<std::string> non_ascii_problem(std::string_view s) {
  if (ascii_end(s, 0) == s.size()) return std::nullopt;
  return utf8_problem(s);
}

MySqlValueError value_error(ValueErrorKind k, std::string d) { return MySqlValueError{k, std::move(d)}; }

template <class T>
Result<T, MySqlValueError> parse_integer(std::string_view s) {
  if (s.empty()) return fail(value_error(ValueErrorKind::ParseInt, "cannot parse integer from empty string"));
  bool negative = false;
  std::string_view digits = s;
  if (s[0] == '+' || (std::is_signed_v<T> && s[0] == '-')) {
    negative = s[0] == '-';
    digits = s.substr(1);
    if (digits.empty()) return fail(value_error(ValueErrorKind::ParseInt, "invalid digit found in string"));
  }
  for (char c : digits)
    if (c < '0' || c > '9') return fail(value_error(ValueErrorKind::ParseInt, "invalid digit found in string"));
  T v{};
  // from_chars takes the minus sign itself; the digits are checked above.
  const char* first = negative ? digits.data() - 1 : digits.data();
  auto [end, ec] = std::from_chars(first, digits.data() + digits.size(), v);
  if (ec == std::errc::result_out_of_range)
    return fail(value_error(ValueErrorKind::ParseInt, negative ? "number too small to fit in target type"
                                                               : "number too large to fit in target type"));
  if (ec != std::errc() || end != digits.data() + digits.size())
    return fail(value_error(ValueErrorKind::ParseInt, "invalid digit found in string"));
  return v;
}

template <class T>
Result<T, MySqlValueError> parse_float(std::string_view s) {
  if (s.empty()) return fail(value_error(ValueErrorKind::ParseFloat, "cannot parse float from empty string"));
  std::string_view body = s;
  if (body[0] == '+') body.remove_prefix(1);
  if (body.empty() || body[0] == '+')
    return fail(value_error(ValueErrorKind::ParseFloat, "invalid float literal"));
  T v{};
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (end != body.data() + body.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return fail(value_error(ValueErrorKind::ParseFloat, "invalid float literal"));
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity and too small zero, as a decimal reader rounds.
    std::string copy(body);
    v = static_cast<T>(std::strtod(copy.c_str(), nullptr));
  }
  return v;
}

Result<std::string_view, MySqlValueError> utf8_text(std::string_view bytes) {
  if (auto bad = utf8_problem(bytes)) return fail(value_error(ValueErrorKind::InvalidUtf8, std::move(*bad)));
  return bytes;
}

// A number parsed whole is ASCII, so the UTF-8 check is needed only to word
// a failure: bytes that are not UTF-8 fail as such before any parse error.
template <class T>
Result<void, MySqlValueError> put_integer(cell::CellValue& out, std::string_view bytes) {
  auto v = parse_integer<T>(bytes);
  if (!v) {
    if (auto text = utf8_text(bytes); !text) return fail(std::move(text.error()));
    return fail(std::move(v.error()));
  }
  out.value.emplace<T>(*v);
  return {};
}

template <class T>
Result<void, MySqlValueError> put_float(cell::CellValue& out, std::string_view bytes) {
  auto v = parse_float<T>(bytes);
  if (!v) {
    if (auto text = utf8_text(bytes); !text) return fail(std::move(text.error()));
    return fail(std::move(v.error()));
  }
  out.value.emplace<T>(*v);
  return {};
}

// Into the cell's own string where it holds one (the reused row of a
// reader); a value of the same length as the last (a hash, a date) is
// written over it in place. `text` never lies inside the cell.
void put_string(cell::CellValue& out, std::string_view text) {
  auto* s = out.get_if<std::string>();
  if (!s) {
    out.value.emplace<std::string>(text);
  } else if (s->size() == text.size()) {
    if (!text.empty()) std::memcpy(s->data(), text.data(), text.size());
  } else {
    s->assign(text);
  }
}

}  // namespace

std::string bit_string(std::string_view bytes, std::uint32_t bits) {
  const std::uint64_t available = static_cast<std::uint64_t>(bytes.size()) * 8;
  // A value shorter than the declared length shows the bits it has.
  const std::uint64_t keep = bits < available ? bits : available;
  std::string out;
  out.reserve(keep);
  for (std::uint64_t k = available - keep; k < available; ++k) {
    unsigned char byte = static_cast<unsigned char>(bytes[k / 8]);
    out.push_back((byte >> (7 - k % 8)) & 1 ? '1' : '0');
  }
  return out;
}

std::string hex_text(std::string_view bytes) {
  std::string out = "0x";
  runtime::append_hex(out, bytes, runtime::HexCase::Upper);
  return out;
}

Result<void, MySqlValueError> convert_into(cell::CellValue& out, Conversion how, const ColumnInfo& column,
                                           std::string_view bytes) {
  switch (how) {
    case Conversion::Text:
      if (auto bad = non_ascii_problem(bytes)) return fail(value_error(ValueErrorKind::InvalidUtf8, std::move(*bad)));
      put_string(out, bytes);
      return {};
    case Conversion::TextOrBytes: {
      if (auto bad = non_ascii_problem(bytes)) {
        if (!(column.flags & binary_flag)) return fail(value_error(ValueErrorKind::InvalidUtf8, std::move(*bad)));
        out.value.emplace<cell::Bytes>(bytes.begin(), bytes.end());
        return {};
      }
      put_string(out, bytes);
      return {};
    }
    case Conversion::AlwaysNull: out.value.emplace<cell::Null>(); return {};
    case Conversion::BitString: out.value.emplace<std::string>(bit_string(bytes, column.length)); return {};
    case Conversion::HexText: out.value.emplace<std::string>(hex_text(bytes)); return {};
    case Conversion::PrettyJson: {
      auto text = utf8_text(bytes);
      if (!text) return fail(value_error(ValueErrorKind::ParseJson, text.error().detail));
      auto parsed = json::parse(*text, json::ObjectOrder::Sorted);
      if (!parsed) return fail(value_error(ValueErrorKind::ParseJson, parsed.error().message()));
      out.value.emplace<std::string>(json::pretty_cell_text(std::move(*parsed)));
      return {};
    }
    case Conversion::Wkt: {
      auto wkt = geometry_to_wkt(bytes);
      if (!wkt) return fail(value_error(ValueErrorKind::ParseGeometry, std::move(wkt.error())));
      out.value.emplace<std::string>(std::move(*wkt));
      return {};
    }
    case Conversion::I8: return put_integer<std::int8_t>(out, bytes);
    case Conversion::U8: return put_integer<std::uint8_t>(out, bytes);
    case Conversion::I16: return put_integer<std::int16_t>(out, bytes);
    case Conversion::U16: return put_integer<std::uint16_t>(out, bytes);
    case Conversion::I32: return put_integer<std::int32_t>(out, bytes);
    case Conversion::U32: return put_integer<std::uint32_t>(out, bytes);
    case Conversion::I64: return put_integer<std::int64_t>(out, bytes);
    case Conversion::U64: return put_integer<std::uint64_t>(out, bytes);
    case Conversion::F32: return put_float<float>(out, bytes);
    case Conversion::F64: return put_float<double>(out, bytes);
  }
  return {};
}

}  // namespace velmorine::mysql
