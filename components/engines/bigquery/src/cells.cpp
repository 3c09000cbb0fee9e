/*
 * Turns the cells of a BigQuery reply into the program's cell values. A plain text cell is
 * converted by its column's type and falls back to the text itself, so an unexpected value is
 * shown rather than lost. Lists and nested rows become one JSON-like text, built by recursion
 * through the value and its schema side by side.
 */
#include <engines/bigquery/query.hpp>

#include <cell/number_text.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/base64.hpp>

#include <array>

namespace velmorine::engines::bigquery {

namespace {

// Types whose text is written without quotes inside a list or nested row. The match is exact, so a
// NUMERIC value is quoted.
bool bare_type(std::string_view type) {
  constexpr std::array<std::string_view, 6> bare = {"INTEGER", "FLOAT", "BOOLEAN", "BOOL", "INT64", "FLOAT64"};
  for (auto b : bare)
    if (b == type) return true;
  return false;
}

// Backslashes first, then double quotes; nothing else changes.
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    // One pass over the input, so an added backslash is not escaped again: a"b becomes "a\"b".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

// Null for anything but an object with an array "f", which is how the caller tells a nested row
// from other values.
const json::Array* row_cells(const json::Value& v) {
  if (!v.is_object()) return nullptr;
  const json::Value* f = v.find("f");
  return f && f->is_array() ? &f->as_array() : nullptr;
}

const json::Value& cell_v(const json::Value& c) {
  // Static because a reference to it is returned; a cell without "v" thus reads as null.
  static const json::Value null_value;
  const json::Value* v = c.find("v");
  return v ? *v : null_value;
}

}  // namespace

// For example, an INT64 list holding "1" and null gives [1, null], while a STRING list holding "a"
// gives ["a"].
std::string bigquery_value_text(const json::Value& value, std::string_view type,
                                const std::optional<std::vector<Field>>& fields) {
  std::string out;
  if (value.is_null()) return "null";
  if (value.is_string()) {
    if (bare_type(type)) return value.as_string();
    append_quoted(out, value.as_string());
    return out;
  }
  if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& element : value.as_array()) {
      if (!first) out += ", ";
      first = false;
      // Elements are read with the list's own type and sub-fields, since the schema describes a
      // repeated column by its element.
      out += bigquery_value_text(cell_v(element), type, fields);
    }
    out += ']';
    return out;
  }
  if (const json::Array* cells = row_cells(value)) {
    static const std::optional<std::vector<Field>> none;
    out += '{';
    for (std::size_t i = 0; i < cells->size(); ++i) {
      if (i) out += ", ";
      // Cells pair with sub-fields by position. A cell past the end of the schema is still
      // written, as a STRING under a fixed label.
      if (fields && i < fields->size()) {
        const Field& sub = (*fields)[i];
        append_quoted(out, sub.name);
        out += ": " + bigquery_value_text(cell_v((*cells)[i]), sub.type, sub.fields);
      } else {
        out += "\"Unknow\": " + bigquery_value_text(cell_v((*cells)[i]), "STRING", none);
      }
    }
    out += '}';
    return out;
  }
  // Reached by bare numbers, booleans and objects without an "f" array.
  return json::to_compact(value);
}

// Null gives an empty cell and a non-text value goes to bigquery_value_text. Text is matched to
// its type: INT64 "12" becomes the integer 12, while "x" in the same column stays text.
cell::CellValue bigquery_cell_value(json::Value value, const Field& field) {
  if (value.is_null()) return cell::CellValue();
  if (!value.is_string()) return cell::CellValue(bigquery_value_text(value, field.type, field.fields));
  std::string& text = value.as_string();
  const std::string& type = field.type;
  if (type == "INTEGER" || type == "INT64") {
    if (auto v = cell::integer_text<std::int64_t>(text)) return cell::CellValue(*v);
  } else if (type == "FLOAT" || type == "FLOAT64") {
    if (auto v = cell::double_text(text)) return cell::CellValue(*v);
  } else if (type == "BOOLEAN" || type == "BOOL") {
    if (text == "true") return cell::CellValue(true);
    if (text == "false") return cell::CellValue(false);
  } else if (type == "BYTES") {
    if (auto bytes = runtime::base64_decode(text, runtime::Base64Padding::Required))
      return cell::CellValue(cell::Bytes(bytes->begin(), bytes->end()));
  } else if (type == "JSON") {
    if (auto doc = json::parse(text, json::ObjectOrder::Sorted)) return cell::CellValue(json::to_pretty(*doc));
  }
  // Reached by other types and by text that did not convert. The branches above only read the
  // text, so it is still whole here.
  return cell::CellValue(std::move(text));
}

}  // namespace velmorine::engines::bigquery
