/*
 * Turns the text of one result cell into a typed value, guided by its column's type name.
 * clickhouse_cell settles NULL first and hands any other text to clickhouse_text_to_cell, which
 * looks up the kind and tries the matching conversion. A failed conversion falls back to the
 * original text, so one odd cell can't fail a result.
 */
#include <engines/clickhouse/query.hpp>

#include <cell/number_text.hpp>

#include <array>
#include <utility>

namespace velmorine::engines::clickhouse {

namespace {

enum class Kind { Bool, I8, U8, I16, U16, I32, U32, I64, U64, F32, F64, Text };

// Names are matched whole, so other spellings such as LowCardinality(Int8) stay text. The size
// must equal the number of entries: a larger one would add empty names mapped to the first kind,
// Bool.
constexpr std::array<std::pair<std::string_view, Kind>, 22> typed = {{
    {"Bool", Kind::Bool},       {"Nullable(Bool)", Kind::Bool},     {"Int8", Kind::I8},
    {"Nullable(Int8)", Kind::I8}, {"UInt8", Kind::U8},              {"Nullable(UInt8)", Kind::U8},
    {"Int16", Kind::I16},       {"Nullable(Int16)", Kind::I16},     {"UInt16", Kind::U16},
    {"Nullable(UInt16)", Kind::U16}, {"Int32", Kind::I32},          {"Nullable(Int32)", Kind::I32},
    {"UInt32", Kind::U32},      {"Nullable(UInt32)", Kind::U32},    {"Int64", Kind::I64},
    {"Nullable(Int64)", Kind::I64}, {"UInt64", Kind::U64},          {"Nullable(UInt64)", Kind::U64},
    {"Float32", Kind::F32},     {"Nullable(Float32)", Kind::F32},   {"Float64", Kind::F64},
    {"Nullable(Float64)", Kind::F64},
}};

Kind kind_of(std::string_view type) {
  for (auto& [name, kind] : typed)
    if (name == type) return kind;
  return Kind::Text;
}

template <class T>
cell::CellValue integer_or_text(std::string& text) {
  auto v = cell::integer_text<T>(text);
  // The text is moved from only when no number was read, so a value the conversion refuses arrives
  // unchanged.
  return v ? cell::CellValue(*v) : cell::CellValue(std::move(text));
}

template <class T>
cell::CellValue float_or_text(std::string& text) {
  auto v = cell::float_text<T>(text);
  return v ? cell::CellValue(*v) : cell::CellValue(std::move(text));
}

}  // namespace

cell::CellValue clickhouse_cell(std::string_view type, std::optional<std::string> text) {
  if (!text) return cell::CellValue();
  return clickhouse_text_to_cell(type, std::move(*text));
}

cell::CellValue clickhouse_text_to_cell(std::string_view type, std::string text) {
  switch (kind_of(type)) {
    case Kind::Bool:
      // Only these exact lower-case words become booleans; "1" or "True" stays text.
      if (text == "true") return cell::CellValue(true);
      if (text == "false") return cell::CellValue(false);
      return cell::CellValue(std::move(text));
    case Kind::I8: return integer_or_text<std::int8_t>(text);
    case Kind::U8: return integer_or_text<std::uint8_t>(text);
    case Kind::I16: return integer_or_text<std::int16_t>(text);
    case Kind::U16: return integer_or_text<std::uint16_t>(text);
    case Kind::I32: return integer_or_text<std::int32_t>(text);
    case Kind::U32: return integer_or_text<std::uint32_t>(text);
    case Kind::I64: return integer_or_text<std::int64_t>(text);
    case Kind::U64: return integer_or_text<std::uint64_t>(text);
    case Kind::F32: return float_or_text<float>(text);
    case Kind::F64: return float_or_text<double>(text);
    case Kind::Text: break;
  }
  return cell::CellValue(std::move(text));
}

}  // namespace velmorine::engines::clickhouse
