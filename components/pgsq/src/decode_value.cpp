// decode_text_value and the bytea rules.
#include <pgsq/client.hpp>
#include <pgsq/decode.hpp>
#include <runtime/hex.hpp>

#include <array>

namespace velmorine::pgsq {

std::optional<std::string> decode_utf8_problem(std::string_view s);

namespace {
using Kind = PgsqDecodeError::Kind;

// Into `out` (resized to fit, its storage reused); on failure `out` holds
// part of the value.
std::optional<PgsqDecodeError> bytea_hex_into(cell::Bytes& out, std::string_view hex) {
  if (hex.size() % 2) return PgsqDecodeError{Kind::ParseBytes, "Odd number of digits"};
  out.resize(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = runtime::hex_value(hex[i]), lo = runtime::hex_value(hex[i + 1]);
    if ((hi | lo) < 0) {
      std::size_t at = hi < 0 ? i : i + 1;
      return PgsqDecodeError{Kind::ParseBytes,
                             "Invalid character '" + std::string(1, hex[at]) + "' at position " + std::to_string(at)};
    }
    out[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return std::nullopt;
}

Result<cell::Bytes, PgsqDecodeError> bytea_hex(std::string_view hex) {
  cell::Bytes out;
  if (auto error = bytea_hex_into(out, hex)) return fail(std::move(*error));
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
  // Hex digits are ASCII, so a hex text that decodes was valid UTF-8; only a
  // failure needs the UTF-8 check first, to report the right error.
  if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
    if (auto hex = bytea_hex(s.substr(2)); hex) return hex;
  }
  if (auto bad = decode_utf8_problem(s)) return fail(PgsqDecodeError{Kind::InvalidUtf8, *bad});
  if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') return bytea_hex(s.substr(2));
  return bytea_escape(s);
}

namespace {

// Puts a parsed value into `out`, or gives the parser's error.
template <class T>
std::optional<PgsqDecodeError> put(cell::CellValue& out, Result<T, PgsqDecodeError> parsed) {
  if (!parsed) return std::move(parsed.error());
  out.value.emplace<T>(std::move(*parsed));
  return std::nullopt;
}

// The cell's storage of kind T: the one it holds, or a fresh one. A row
// decoded into again and again keeps its strings' and byte strings' buffers.
template <class T>
T& storage_of(cell::CellValue& out) {
  if (T* held = out.get_if<T>()) return *held;
  return out.value.emplace<T>();
}

void put_text(cell::CellValue& out, std::string_view s) {
  if (decode_utf8_problem(s)) {
    out.value.emplace<std::string>(lossy_text(s));
  } else {
    storage_of<std::string>(out).assign(s);
  }
}

std::optional<PgsqDecodeError> put_bytea(cell::CellValue& out, std::string_view s) {
  // The common case, hex output that decodes, straight into the cell; every
  // other input goes the whole way, which also picks the right error.
  if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x' && !bytea_hex_into(storage_of<cell::Bytes>(out), s.substr(2))) {
    return std::nullopt;
  }
  return put(out, parse_bytea_text(s));
}

// decode_text_value, writing into a cell in place whatever it held before, so
// a row's cells are built where they stay.
std::optional<PgsqDecodeError> decode_into(cell::CellValue& out, const PgColumn& column,
                                           std::optional<std::string_view> cell) {
  if (!cell) {
    out.value.emplace<cell::Null>();
    return std::nullopt;
  }
  if (!column.text_format) return PgsqDecodeError{Kind::UnsupportedFormat, {}};
  const std::string_view s = *cell;
  auto* known = std::get_if<PgColumnType::Known>(&column.type.value);
  if (!known) {
    put_text(out, s);
    return std::nullopt;
  }
  switch (known->oid) {
    case 16:
      if (s.empty()) return PgsqDecodeError{Kind::InvalidBool, ""};
      if (s[0] != 't' && s[0] != 'f') return PgsqDecodeError{Kind::InvalidBool, lossy_text(s.substr(0, 1))};
      out.value.emplace<bool>(s[0] == 't');
      return std::nullopt;
    case 17: return put_bytea(out, s);
    case 20: return put(out, parse_int8_text(s));
    case 21: return put(out, parse_int2_text(s));
    case 23: return put(out, parse_int4_text(s));
    case 26: return put(out, parse_oid_text(s));
    case 700: return put(out, parse_float4_text(s));
    case 701: return put(out, parse_float8_text(s));
    case 3802: return put(out, pretty_json_text(s));
    default: put_text(out, s); return std::nullopt;
  }
}

}  // namespace

Result<cell::CellValue, PgsqDecodeError> decode_text_value(const PgColumn& column, std::optional<std::string_view> cell) {
  cell::CellValue out;
  if (auto error = decode_into(out, column, cell)) return fail(std::move(*error));
  return out;
}

Result<void, PgsqDecodeError> decode_row(const std::vector<PgColumn>& columns, RawRow raw, cell::Row& row) {
  // A DataRow with more values than the description has columns is not
  // well formed; the extra values have no type to decode them by.
  if (raw.size() > columns.size()) return fail(PgsqDecodeError{PgsqDecodeError::Kind::UnsupportedFormat, {}});
  // The cells already there are decoded into, keeping their buffers.
  row.resize(raw.size());
  std::size_t i = 0;
  for (const RawRow::Cell value : raw) {
    if (auto error = decode_into(row[i], columns[i], value)) {
      // A number the server sent that does not parse says little without
      // the column it came in.
      if (error->kind == PgsqDecodeError::Kind::ParseInt) error->detail += " (column \"" + columns[i].name + "\")";
      return fail(std::move(*error));
    }
    ++i;
  }
  return {};
}

namespace {

// Decodes the rows in order; with `release`, frees each block of raw bytes
// once all of its rows are converted.
template <bool release, class Set>
Result<cell::Rows, PgsqDecodeError> decode_rows_of(Set& set) {
  cell::Rows rows;
  rows.reserve(set.rows.size());
  std::size_t index = 0;
  for (const RawRow raw : set.rows) {
    if (auto ok = decode_row(set.columns, raw, rows.emplace_back()); !ok) return fail(std::move(ok.error()));
    if constexpr (release) {
      if ((++index & 1023) == 0) set.rows.release_before(index);
    }
  }
  return rows;
}

}  // namespace

Result<cell::Rows, PgsqDecodeError> decode_rows(const RowSet& set) { return decode_rows_of<false>(set); }

Result<cell::Rows, PgsqDecodeError> take_decoded_rows(RowSet& set) {
  auto rows = decode_rows_of<true>(set);
  // Part of the store may be freed already, on failure too.
  set.rows = RawRows();
  return rows;
}

}  // namespace velmorine::pgsq
