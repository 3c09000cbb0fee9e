// decode_text_value and the bytea rules.
#include <pgsq/client.hpp>
#include <pgsq/decode.hpp>

namespace velmorine::pgsq {

std::optional<std::string> decode_utf8_problem(std::string_view s);

namespace {
using Kind = PgsqDecodeError::Kind;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<cell::Bytes, PgsqDecodeError> bytea_hex(std::string_view hex) {
  if (hex.size() % 2) return fail(PgsqDecodeError{Kind::ParseBytes, "Odd number of digits"});
  cell::Bytes out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      std::size_t at = hi < 0 ? i : i + 1;
      return fail(PgsqDecodeError{Kind::ParseBytes,
                                  "Invalid character '" + std::string(1, hex[at]) + "' at position " + std::to_string(at)});
    }
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// The escape output format: "\\" is a backslash, "\ooo" an octal byte, every
// other byte stands for itself.
Result<cell::Bytes, PgsqDecodeError> bytea_escape(std::string_view s) {
  cell::Bytes out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out.push_back(static_cast<std::uint8_t>(s[i]));
    } else if (i + 1 < s.size() && s[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' &&
               s[i + 3] <= '7') {
      out.push_back(static_cast<std::uint8_t>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      return fail(PgsqDecodeError{Kind::InvalidBytes, {}});
    }
  }
  return out;
}

}  // namespace

Result<cell::Bytes, PgsqDecodeError> parse_bytea_text(std::string_view s) {
  if (auto bad = decode_utf8_problem(s)) return fail(PgsqDecodeError{Kind::InvalidUtf8, *bad});
  if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') return bytea_hex(s.substr(2));
  return bytea_escape(s);
}

Result<cell::CellValue, PgsqDecodeError> decode_text_value(const PgColumn& column, std::optional<std::string_view> cell) {
  using cell::CellValue;
  if (!cell) return CellValue();
  if (!column.text_format) return fail(PgsqDecodeError{Kind::UnsupportedFormat, {}});
  auto* known = std::get_if<PgColumnType::Known>(&column.type.value);
  std::string_view s = *cell;
  if (!known) return CellValue(lossy_text(s));
  auto wrap = [](auto r) -> Result<CellValue, PgsqDecodeError> {
    if (!r) return fail(r.error());
    return CellValue(std::move(*r));
  };
  switch (known->oid) {
    case 16:
      if (s.empty()) return fail(PgsqDecodeError{Kind::InvalidBool, ""});
      if (s[0] == 't') return CellValue(true);
      if (s[0] == 'f') return CellValue(false);
      return fail(PgsqDecodeError{Kind::InvalidBool, lossy_text(s.substr(0, 1))});
    case 17: return wrap(parse_bytea_text(s));
    case 20: return wrap(parse_int8_text(s));
    case 21: return wrap(parse_int2_text(s));
    case 23: return wrap(parse_int4_text(s));
    case 26: return wrap(parse_oid_text(s));
    case 700: return wrap(parse_float4_text(s));
    case 701: return wrap(parse_float8_text(s));
    case 3802: return wrap(pretty_json_text(s));
    default: return CellValue(lossy_text(s));
  }
}

Result<cell::Rows, PgsqDecodeError> decode_rows(const RowSet& set) {
  cell::Rows rows;
  rows.reserve(set.rows.size());
  for (const auto& raw : set.rows) {
    cell::Row row;
    row.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // A DataRow with more values than the description has columns is not
      // well formed; the extra values have no type to decode them by.
      if (i >= set.columns.size()) return fail(PgsqDecodeError{PgsqDecodeError::Kind::UnsupportedFormat, {}});
      auto v = decode_text_value(set.columns[i], raw.is_null(i) ? std::nullopt : std::optional(raw.text(i)));
      if (!v) return fail(v.error());
      row.push_back(std::move(*v));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace velmorine::pgsq
