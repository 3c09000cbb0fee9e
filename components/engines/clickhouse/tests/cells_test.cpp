// The typed reading of JSONCompact cells by column type.
#include <engines/clickhouse/query.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmorine::engines::clickhouse {
namespace {

using cell::CellValue;

// Serves as ordinary cell text: whatever the column type, it has to come back as text and not as
// NULL.
const std::string null_text = "\xE1\xB4\xBA\xE1\xB5\x81\xE1\xB4\xB8\xE1\xB4\xB8";

struct Case {
  std::string type;
  std::string text;
  CellValue want;
};

// A text that does not fit its column type exactly is kept as text instead of being rounded,
// wrapped or dropped. So "256" under UInt8 stays "256", while "+5" gives 5 and "007" gives 7. Type
// names are matched exactly too: "int32" and "Int32 " with a trailing space both leave "5" as
// text, as does a type with no conversion of its own, such as Decimal(10, 2).
TEST(ClickHouseCells, ConversionTable) {
  const std::vector<Case> cases = {
      // Only a JSON null is NULL: no text ever reads as one.
      {"Nullable(String)", null_text, CellValue(null_text)},
      {"LowCardinality(Nullable(String))", null_text, CellValue(null_text)},
      {"Int8", null_text, CellValue(null_text)},
      {"Nullable(Int8)", "NULL", CellValue("NULL")},
      {"Bool", "true", CellValue(true)},
      {"Nullable(Bool)", "false", CellValue(false)},
      {"Bool", "1", CellValue("1")},
      {"Bool", "True", CellValue("True")},
      {"UInt8", "256", CellValue("256")},
      {"UInt8", "+5", CellValue(std::uint8_t{5})},
      {"UInt8", "007", CellValue(std::uint8_t{7})},
      {"UInt8", "", CellValue("")},
      {"UInt8", "-0", CellValue("-0")},
      {"Int8", "-128", CellValue(std::int8_t{-128})},
      {"Int16", "-32769", CellValue("-32769")},
      {"UInt16", "65535", CellValue(std::uint16_t{65535})},
      {"Int32", "-", CellValue("-")},
      {"UInt32", "4294967295", CellValue(std::uint32_t{4294967295u})},
      {"Int64", "9223372036854775808", CellValue("9223372036854775808")},
      {"Int64", "-9223372036854775808", CellValue(std::numeric_limits<std::int64_t>::min())},
      {"UInt64", "18446744073709551615", CellValue(std::numeric_limits<std::uint64_t>::max())},
      {"Int32", " 1", CellValue(" 1")},
      {"Float32", "0.1", CellValue(0.1f)},
      {"Float64", "2.5e3", CellValue(2500.0)},
      {"Float64", "inf", CellValue(std::numeric_limits<double>::infinity())},
      {"Float64", "-inf", CellValue(-std::numeric_limits<double>::infinity())},
      {"Float64", "1.2.3", CellValue("1.2.3")},
      {"int32", "5", CellValue("5")},
      {"Int32 ", "5", CellValue("5")},
      {"LowCardinality(Int32)", "5", CellValue("5")},
      {"Decimal(10, 2)", "1.50", CellValue("1.50")},
  };
  // Type and text are streamed into the failure message because the loop goes on after a mismatch,
  // and one run can report several cases.
  for (const auto& c : cases) EXPECT_EQ(clickhouse_text_to_cell(c.type, c.text), c.want) << c.type << " " << c.text;
}

// Here the cell arrives as an optional text, and only the missing optional means NULL. A present
// text takes the usual conversion, so "7" under Nullable(UInt32) is a number.
TEST(ClickHouseCells, JsonNullIsNullInEveryNullableType) {
  for (std::string type : {"Nullable(String)", "Nullable(UInt64)", "LowCardinality(Nullable(String))",
                           "LowCardinality(Nullable(UInt32))", "Nullable(Nothing)", "Nullable(Float64)"})
    EXPECT_EQ(clickhouse_cell(type, std::nullopt), CellValue()) << type;
  EXPECT_EQ(clickhouse_cell("Nullable(UInt32)", "7"), CellValue(std::uint32_t{7}));
  EXPECT_EQ(clickhouse_cell("Nullable(String)", null_text), CellValue(null_text));
}

// A nan is unequal to itself, so it cannot sit in the table above, which compares with EXPECT_EQ.
// The kind is checked instead, and the value by isnan.
TEST(ClickHouseCells, NanIsAFloat) {
  auto v = clickhouse_text_to_cell("Float64", "nan");
  // The test has to stop here on a wrong kind, since the next line dereferences the typed pointer.
  ASSERT_EQ(v.kind(), cell::CellKind::F64);
  EXPECT_TRUE(std::isnan(*v.get_if<double>()));
  EXPECT_EQ(clickhouse_text_to_cell("Nullable(Float32)", "NaN").kind(), cell::CellKind::F32);
  // JSONCompact writes a nan with its sign bit as "-nan".
  EXPECT_EQ(clickhouse_text_to_cell("Float64", "-nan").kind(), cell::CellKind::F64);
}

}  // namespace
}  // namespace velmorine::engines::clickhouse
