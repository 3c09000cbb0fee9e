// The cell rules by column type, and their failure texts.
#include <engines/databend/query.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmorine::engines::databend {
namespace {

using cell::CellValue;

// One row of the conversion table; a missing text stands for a null cell, which differs from the
// text "NULL".
struct Case {
  std::string type;
  std::optional<std::string> text;
  CellValue want;
};

// Sends a single cell through convert_page as a page of one row and one column, so the type lookup
// and the null rule are tested along with the parsers. The at() calls throw if a success brought
// no cell.
Result<CellValue, DatabendClientError> one(const std::string& type, std::optional<std::string> text) {
  cell::Rows rows;
  auto done = convert_page({{"c", type}}, {DataRow{std::move(text)}}, rows);
  if (!done) return fail(std::move(done.error()));
  return rows.at(0).at(0);
}

TEST(DatabendCells, ConversionTable) {
  // The last entry has a trailing blank in its type: names must match exactly, so "x" stays text
  // instead of failing as an integer.
  const std::vector<Case> cases = {
      {"uint8", "+5", CellValue(std::uint8_t{5})},
      {"int8", "-0", CellValue(std::int8_t{0})},
      {"int8", "127", CellValue(std::int8_t{127})},
      {"nullable(int64)", "9223372036854775807", CellValue(std::numeric_limits<std::int64_t>::max())},
      {"uint64", "18446744073709551615", CellValue(std::numeric_limits<std::uint64_t>::max())},
      {"int16", "-00012", CellValue(std::int16_t{-12})},
      {"uint32", "4294967295", CellValue(std::uint32_t{4294967295u})},
      {"float64", "1e3", CellValue(1000.0)},
      {"float32", "0.1", CellValue(0.1f)},
      {"float64", "inf", CellValue(std::numeric_limits<double>::infinity())},
      {"float64", "1e400", CellValue(std::numeric_limits<double>::infinity())},
      {"boolean", "TRUE", CellValue(true)},
      {"boolean", "True", CellValue(true)},
      {"nullable(boolean)", "1", CellValue(true)},
      {"boolean", "0", CellValue(false)},
      {"boolean", "yes", CellValue(false)},
      {"boolean", "t", CellValue(false)},
      {"boolean", "", CellValue(false)},
      {"binary", "0aFF", CellValue(cell::Bytes{0x0A, 0xFF})},
      {"binary", "", CellValue(cell::Bytes{})},
      {"int32", std::nullopt, CellValue()},
      {"string", "NULL", CellValue("NULL")},
      {"decimal(10, 2)", "1.50", CellValue("1.50")},
      {"nullable(date)", "2024-01-01", CellValue("2024-01-01")},
      {"int32 ", "x", CellValue("x")},
  };
  for (const auto& c : cases) {
    auto got = one(c.type, c.text);
    ASSERT_TRUE(got) << c.type << " " << c.text.value_or("null") << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.type << " " << c.text.value_or("null");
  }
  // Kept out of the table because NaN is not equal to itself, so the comparison there would fail
  // even on a right result.
  auto nan = one("float64", "NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan->get_if<double>()));
}

// The whole message is compared, prefix included, so a change in DatabendClientError::message() or
// in the parsers' wording shows up here.
TEST(DatabendCells, FailureTexts) {
  struct Fail {
    std::string type, text, message;
  };
  // "-0" fails for uint8 although int8 takes it in the table above: an unsigned type accepts no
  // minus sign. "999x" is past 255 before its last character, yet the bad digit is what gets
  // reported, not the size.
  const std::vector<Fail> cases = {
      {"uint8", "-0", "Parse int: invalid digit found in string"},
      {"int8", "128", "Parse int: number too large to fit in target type"},
      {"int8", "-129", "Parse int: number too small to fit in target type"},
      {"int64", "9223372036854775808", "Parse int: number too large to fit in target type"},
      {"int32", "", "Parse int: cannot parse integer from empty string"},
      {"int32", "+", "Parse int: invalid digit found in string"},
      {"int32", "-", "Parse int: invalid digit found in string"},
      {"int32", " 1", "Parse int: invalid digit found in string"},
      {"uint8", "999x", "Parse int: invalid digit found in string"},
      {"float64", "", "Parse float: cannot parse float from empty string"},
      {"float64", "1.2.3", "Parse float: invalid float literal"},
      {"binary", "abc", "Parse bytes: Odd number of digits"},
      {"binary", "zz", "Parse bytes: Invalid character 'z' at position 0"},
      {"binary", "0g", "Parse bytes: Invalid character 'g' at position 1"},
  };
  for (const auto& c : cases) {
    auto got = one(c.type, c.text);
    ASSERT_FALSE(got) << c.type << " " << c.text;
    EXPECT_EQ(got.error().message(), c.message) << c.type << " " << c.text;
  }
}

TEST(DatabendCells, RowsLongerOrShorterThanTheColumns) {
  cell::Rows rows;
  // With one column, "1" becomes an int32, "2" has no column and stays text, and the null stays
  // null. The empty second row must still come out as a row, or the row count would no longer
  // match the server's.
  ASSERT_TRUE(convert_page({{"a", "int32"}}, {DataRow{"1", "2", std::nullopt}, DataRow{}}, rows));
  EXPECT_EQ(rows, (cell::Rows{{CellValue(std::int32_t{1}), CellValue("2"), CellValue()}, {}}));
  // With no columns at all, every cell that is not null stays text.
  cell::Rows untyped;
  ASSERT_TRUE(convert_page({}, {DataRow{"7", std::nullopt}}, untyped));
  EXPECT_EQ(untyped, (cell::Rows{{CellValue("7"), CellValue()}}));
}

}  // namespace
}  // namespace velmorine::engines::databend
