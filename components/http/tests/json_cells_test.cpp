/*
 * Runs JSON texts through the rqlite and D1 converters side by side. Both must give the same cells
 * for the same input, and they differ only in the wording of the blob error.
 */
#include <http/json_cells.hpp>
#include <json/text_reader.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::http;
using cell::CellValue;

namespace {
json::Value parse(const char* text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return std::move(*v);
}
}  // namespace

TEST(JsonCells, Values) {
  struct Case {
    const char* json;
    CellValue cell;
  };
  // Whole numbers become signed 64-bit when they fit and unsigned above that, while a point or an
  // exponent makes a double, so 1 and 1.0 give different cells. An array is read as bytes, and an
  // empty one is an empty blob.
  const Case cases[] = {
      {"null", CellValue(cell::Null{})},
      {"true", CellValue(true)},
      {"9223372036854775807", CellValue(std::int64_t{9223372036854775807})},
      {"9223372036854775808", CellValue(std::uint64_t{9223372036854775808ull})},
      {"18446744073709551615", CellValue(std::uint64_t{18446744073709551615ull})},
      {"-9223372036854775808", CellValue(std::int64_t{INT64_MIN})},
      {"1", CellValue(std::int64_t{1})},
      {"1.0", CellValue(1.0)},
      {"1e3", CellValue(1000.0)},
      {"\"42\"", CellValue("42")},
      {"[]", CellValue(cell::Bytes{})},
      {"[0, 255]", CellValue(cell::Bytes{0x00, 0xFF})},
  };
  for (const auto& c : cases) {
    auto r = rqlite_json_to_value(parse(c.json));
    ASSERT_TRUE(r) << c.json;
    EXPECT_EQ(*r, c.cell) << c.json;
    auto d = d1_json_to_value(parse(c.json));
    ASSERT_TRUE(d) << c.json;
    EXPECT_EQ(*d, c.cell) << c.json;
  }
}

TEST(JsonCells, Errors) {
  // Each element must be a whole number from 0 to 255; a single bad one, as in [1, null], refuses
  // the whole array.
  for (const char* bad : {"[256]", "[-1]", "[1.5]", "[\"1\"]", "[true]", "[[1]]", "[1, null]"}) {
    EXPECT_EQ(rqlite_json_to_value(parse(bad)).error(), "Invalid 'blob' value.") << bad;
    EXPECT_EQ(d1_json_to_value(parse(bad)).error(), "Invalid blob value.") << bad;
  }
  for (const char* obj : {"{}", "{\"a\":1}"}) {
    EXPECT_EQ(rqlite_json_to_value(parse(obj)).error(), "Unsupported 'object' value.");
    EXPECT_EQ(d1_json_to_value(parse(obj)).error(), "Unsupported 'object' value.");
  }
}
