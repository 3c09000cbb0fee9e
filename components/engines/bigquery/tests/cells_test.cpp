// Reply cells by column type: typed scalars, re-printed JSON, and the
// display texts of lists and records.
#include <engines/bigquery/query.hpp>

#include <json/text_reader.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmorine::engines::bigquery {
namespace {

using cell::CellValue;

// The parse result is dereferenced unchecked, so the text has to be valid JSON.
json::Value v(std::string_view text) { return *json::parse(text, json::ObjectOrder::Text); }

// The column's own name "c" shows up in no expected value; only the names of sub-fields are
// printed.
Field field(std::string type, std::optional<std::vector<Field>> sub = std::nullopt) {
  return {"c", std::move(type), std::move(sub)};
}

// Since value is JSON, a scalar cell carries its quotes inside the raw string: R"("42")" is the
// text 42.
struct Case {
  std::string value;  // the cell's "v" as JSON
  Field field;
  CellValue want;
};

// Scalars that do not fit their type must come back as the text received, not as an error or null.
// For INT64, "1.0" and "9223372036854775808", one past the largest value, stay text, while
// "-9223372036854775808" still fits. BOOL takes "true" but leaves "TRUE" as text, and BYTES leaves
// base64 without its padding alone.
TEST(BigQueryCells, WorkedExamples) {
  // Two sub-fields, used also with a three-cell row: the extra cell is printed under the name
  // "Unknow". A RECORD with no sub-fields at all prints every cell that way, as quoted text.
  const std::vector<Field> nk = {{"n", "STRING", std::nullopt}, {"k", "INT64", std::nullopt}};
  const std::vector<Field> n = {{"n", "STRING", std::nullopt}};
  // JSON inside a record is printed as a quoted string, whereas a JSON column of its own is
  // re-printed with indentation and sorted keys: {"b":1,"a":[]} comes back with "a" first.
  const std::vector<Field> j = {{"j", "JSON", std::nullopt}};
  const std::vector<Case> cases = {
      {"null", field("INT64"), CellValue()},
      {R"("42")", field("INT64"), CellValue(std::int64_t{42})},
      {R"("+7")", field("INTEGER"), CellValue(std::int64_t{7})},
      {R"("1.0")", field("INT64"), CellValue("1.0")},
      {R"("9223372036854775808")", field("INT64"), CellValue("9223372036854775808")},
      {R"("-9223372036854775808")", field("INT64"), CellValue(std::numeric_limits<std::int64_t>::min())},
      {R"("+")", field("INT64"), CellValue("+")},
      {R"("")", field("INT64"), CellValue("")},
      {R"("2.5e3")", field("FLOAT64"), CellValue(2500.0)},
      {R"("-Infinity")", field("FLOAT64"), CellValue(-std::numeric_limits<double>::infinity())},
      {R"("TRUE")", field("BOOL"), CellValue("TRUE")},
      {R"("True")", field("BOOL"), CellValue("True")},
      {R"("true")", field("BOOLEAN"), CellValue(true)},
      {R"("YWJj")", field("BYTES"), CellValue(cell::Bytes{'a', 'b', 'c'})},
      {R"("YQ==")", field("BYTES"), CellValue(cell::Bytes{0x61})},
      {R"("YWI")", field("BYTES"), CellValue("YWI")},
      {R"("YQ")", field("BYTES"), CellValue("YQ")},
      {R"("YR==")", field("BYTES"), CellValue("YR==")},
      {R"("")", field("BYTES"), CellValue(cell::Bytes{})},
      {R"("1.50")", field("NUMERIC"), CellValue("1.50")},
      {R"j("POINT(1 2)")j", field("GEOGRAPHY"), CellValue("POINT(1 2)")},
      {R"([{"v":"1"},{"v":"2"},{"v":"3"}])", field("INT64"), CellValue("[1, 2, 3]")},
      {R"([{"v":"a"},{"v":"b\"c"}])", field("STRING"), CellValue(R"(["a", "b\"c"])")},
      {R"([{"v":"a\\b"}])", field("STRING"), CellValue(R"(["a\\b"])")},
      {R"([{"v":"1.5"}])", field("NUMERIC"), CellValue(R"(["1.5"])")},
      {"[]", field("INT64"), CellValue("[]")},
      {R"({"f":[{"v":"x"},{"v":"5"}]})", field("RECORD", nk), CellValue(R"({"n": "x", "k": 5})")},
      {R"({"f":[{"v":"x"},{"v":"5"},{"v":null}]})", field("STRUCT", nk), CellValue(R"({"n": "x", "k": 5, "Unknow": null})")},
      {R"([{"v":{"f":[{"v":"p"}]}},{"v":{"f":[{"v":"q"}]}}])", field("RECORD", n), CellValue(R"([{"n": "p"}, {"n": "q"}])")},
      {R"({"f":[{"v":"{\"z\":1}"}]})", field("RECORD", j), CellValue(R"({"j": "{\"z\":1}"})")},
      {R"({"f":[{"v":{"f":[{"v":"1"}]}}]})", field("RECORD"), CellValue(R"({"Unknow": {"Unknow": "1"}})")},
      {R"({"f":[{"v":"not a number"}]})", field("RECORD", std::vector<Field>{{"k", "INT64", std::nullopt}}),
       CellValue(R"({"k": not a number})")},
      {R"({"f":[{"v":"line\nbreak"}]})", field("RECORD", n), CellValue("{\"n\": \"line\nbreak\"}")},
      {R"("{\"b\":1,\"a\":[]}")", field("JSON"), CellValue("{\n  \"a\": [],\n  \"b\": 1\n}")},
      {R"(" 1.50 ")", field("JSON"), CellValue("1.5")},
      {R"("{} {}")", field("JSON"), CellValue("{} {}")},
  };
  // EXPECT rather than ASSERT, so one wrong case does not hide the others; the message names the
  // cell and its type.
  for (const auto& c : cases) EXPECT_EQ(bigquery_cell_value(v(c.value), c.field), c.want) << c.value << " " << c.field.type;
  // NaN never equals itself, so it cannot sit in the table and is checked by kind and std::isnan.
  auto nan = bigquery_cell_value(v(R"("NaN")"), field("FLOAT64"));
  ASSERT_EQ(nan.kind(), cell::CellKind::F64);
  EXPECT_TRUE(std::isnan(*nan.get_if<double>()));
}

// Pins the edge of the nesting limit: 127 nested arrays are parsed and re-printed, 128 are handed
// back as received.
TEST(BigQueryCells, JsonDepthLimit) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  // Being different from the input is the sign of re-printing, as the indented form has line
  // breaks. Both results must be text cells, since get_if is dereferenced directly.
  EXPECT_NE(*bigquery_cell_value(json::Value(ok), field("JSON")).get_if<std::string>(), ok);
  EXPECT_EQ(*bigquery_cell_value(json::Value(deep), field("JSON")).get_if<std::string>(), deep);
}

}  // namespace
}  // namespace velmorine::engines::bigquery
