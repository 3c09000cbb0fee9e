/*
 * Turns the text cells of a reply page into typed values. convert_page goes through the rows,
 * finds each column's kind with databend_type_kind and hands the text to typed_cell, which picks
 * the integer, float, boolean or byte reader or keeps the text as it is. Nothing is remembered
 * between calls: finished rows are appended to the caller's rows, and the first cell that cannot
 * be read ends the work with its error.
 */
#include <engines/databend/query.hpp>

#include <cell/number_text.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/hex.hpp>

#include <array>
#include <cstdio>
#include <utility>

namespace velmorine::engines::databend {

namespace {

using Kind = DatabendClientError::Kind;

// Names are compared exactly, so the type text must already be in lower case, as lowercase_types
// in query.cpp makes it. A size above the number of entries would leave pairs with an empty name,
// which an empty type text would then match.
constexpr std::array<std::pair<std::string_view, CellKind>, 12> kinds = {{
    {"int8", CellKind::I8},       {"int16", CellKind::I16},     {"int32", CellKind::I32},
    {"int64", CellKind::I64},     {"uint8", CellKind::U8},      {"uint16", CellKind::U16},
    {"uint32", CellKind::U32},    {"uint64", CellKind::U64},    {"float32", CellKind::F32},
    {"float64", CellKind::F64},   {"boolean", CellKind::Bool},  {"binary", CellKind::Bytes},
}};

// T sets the accepted range: "127" fits int8, while "128" fails there with the parser's own
// wording instead of wrapping round.
template <class T>
Result<cell::CellValue, DatabendClientError> integer_cell(const std::string& text) {
  auto v = cell::integer_text<T>(text);
  if (!v) return fail(DatabendClientError::of(Kind::ParseInt, std::string(cell::int_text_error_text(v.error()))));
  return cell::CellValue(*v);
}

template <class T>
Result<cell::CellValue, DatabendClientError> float_cell(const std::string& text) {
  // Empty text gets a message of its own; every other unreadable text shares the one below. A
  // number too large for the type is no failure: "1e400" becomes infinity.
  if (text.empty()) return fail(DatabendClientError::of(Kind::ParseFloat, "cannot parse float from empty string"));
  auto v = cell::float_text<T>(text);
  if (!v) return fail(DatabendClientError::of(Kind::ParseFloat, "invalid float literal"));
  return cell::CellValue(*v);
}

// Never fails: "1" and "true" in any letter case are true, and all else, such as "yes", "t" or
// empty text, is false.
bool bool_text(const std::string& text) {
  if (text.size() == 1) return text == "1";
  return runtime::ascii_iequals(text, "true");
}

// The byte taken as a character code, written as a quoted character literal.
std::string char_literal(unsigned char b) {
  switch (b) {
    case '\t': return "'\\t'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\0': return "'\\0'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
  }
  char buf[16];
  if (b < 0x20 || (b >= 0x7F && b <= 0xA0) || b == 0xAD) {
    std::snprintf(buf, sizeof buf, "'\\u{%x}'", b);
    return buf;
  }
  if (b < 0x80) return std::string("'") + static_cast<char>(b) + "'";
  // The rest, from 0xA1 up, needs two bytes to keep the message valid UTF-8: 0xE9 becomes 0xC3
  // 0xA9.
  return std::string("'") + static_cast<char>(0xC0 | (b >> 6)) + static_cast<char>(0x80 | (b & 0x3F)) + "'";
}

Result<cell::CellValue, DatabendClientError> bytes_cell(const std::string& text) {
  // Checked before any digit, so "zzz" is reported as odd, not as a bad character. An even size is
  // also what keeps text[i + 1] inside the text below.
  if (text.size() % 2 != 0) return fail(DatabendClientError::of(Kind::ParseBytes, "Odd number of digits"));
  cell::Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = runtime::hex_value(text[i]), lo = runtime::hex_value(text[i + 1]);
    // Position of the first character that is no hexadecimal digit, the high one looked at first;
    // text.size() means both are good. "0g" gives 1.
    const std::size_t bad = hi < 0 ? i : lo < 0 ? i + 1 : text.size();
    if (bad != text.size())
      return fail(DatabendClientError::of(Kind::ParseBytes, "Invalid character " +
                                                                char_literal(static_cast<unsigned char>(text[bad])) +
                                                                " at position " + std::to_string(bad)));
    // "0aFF" gives 0 * 16 + 10 = 10, then 15 * 16 + 15 = 255.
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return cell::CellValue(std::move(out));
}

Result<cell::CellValue, DatabendClientError> typed_cell(CellKind kind, std::string text) {
  switch (kind) {
    case CellKind::I8: return integer_cell<std::int8_t>(text);
    case CellKind::I16: return integer_cell<std::int16_t>(text);
    case CellKind::I32: return integer_cell<std::int32_t>(text);
    case CellKind::I64: return integer_cell<std::int64_t>(text);
    case CellKind::U8: return integer_cell<std::uint8_t>(text);
    case CellKind::U16: return integer_cell<std::uint16_t>(text);
    case CellKind::U32: return integer_cell<std::uint32_t>(text);
    case CellKind::U64: return integer_cell<std::uint64_t>(text);
    case CellKind::F32: return float_cell<float>(text);
    case CellKind::F64: return float_cell<double>(text);
    case CellKind::Bool: return cell::CellValue(bool_text(text));
    case CellKind::Bytes: return bytes_cell(text);
    case CellKind::String: break;
  }
  return cell::CellValue(std::move(text));
}

}  // namespace

// Takes off one "nullable(...)" wrapper before the lookup: "nullable(int64)" has 15 characters,
// less 9 for the prefix and 1 for the bracket leaves the 5 of "int64". A type outside the table,
// such as "decimal(10, 2)", is kept as text, so no digits are lost.
CellKind databend_type_kind(std::string_view type) {
  constexpr std::string_view nullable = "nullable(";
  std::string_view inner = type;
  if (type.starts_with(nullable) && type.ends_with(")")) inner = type.substr(nullable.size(), type.size() - nullable.size() - 1);
  for (auto& [name, kind] : kinds)
    if (name == inner) return kind;
  return CellKind::String;
}

// Each input row adds exactly one output row, which convert_rows in query.cpp relies on when it
// measures rows.back(). On failure the rows before the bad one stay in the caller's rows; the bad
// one is not added.
Result<void, DatabendClientError> convert_page(const std::vector<cell::QueryColumn>& columns, std::vector<DataRow> data,
                                               cell::Rows& rows) {
  for (auto& texts : data) {
    cell::Row row;
    row.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Null is settled before the type is looked at; otherwise a null number would reach a
      // parser.
      if (!texts[i]) {
        row.emplace_back();
        continue;
      }
      // A row may be longer than the column list; cells without a column have no type to follow
      // and stay text.
      if (i >= columns.size()) {
        row.emplace_back(std::move(*texts[i]));
        continue;
      }
      auto c = typed_cell(databend_type_kind(columns[i].datatype), std::move(*texts[i]));
      if (!c) return fail(std::move(c.error()));
      row.push_back(std::move(*c));
    }
    rows.push_back(std::move(row));
  }
  return {};
}

}  // namespace velmorine::engines::databend
