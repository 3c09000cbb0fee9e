// Cell conversions and type names by column, as the server's columns arrive
// (MySQL 8 codes such as JSON and VECTOR included, which MariaDB never sends).
#include <mysql/values.hpp>

#include <gtest/gtest.h>

namespace velmorine::mysql {
namespace {

using cell::CellValue;

// The length matters for BIT columns, where it is the declared number of bits; the other cases
// leave it at zero.
ColumnInfo col(std::uint8_t type, std::uint16_t flags = 0, std::uint32_t length = 0) { return {type, flags, length}; }

// The unsigned flag changes the name of the integer codes 1, 2, 3, 8 and 9 only; decimal, float
// and year ignore it. Several codes share a name, such as 10 and 14 for date or 7 and 17 for
// timestamp.
TEST(MySqlTypeNames, EveryCodeOfTheTable) {
  struct Case { std::uint8_t code; std::string_view plain, unsigned_; };
  const Case cases[] = {
      {0, "decimal", "decimal"},       {1, "tinyint", "tinyint unsigned"}, {2, "smallint", "smallint unsigned"},
      {3, "int", "int unsigned"},      {4, "float", "float"},              {5, "double", "double"},
      {6, "null", "null"},             {7, "timestamp", "timestamp"},      {8, "bigint", "bigint unsigned"},
      {9, "mediumint", "mediumint unsigned"}, {10, "date", "date"},        {11, "time", "time"},
      {12, "datetime", "datetime"},    {13, "year", "year"},               {14, "date", "date"},
      {15, "varchar", "varchar"},      {16, "bit", "bit"},                 {17, "timestamp", "timestamp"},
      {18, "datetime", "datetime"},    {19, "time", "time"},               {20, "typed_array", "typed_array"},
      {242, "vector", "vector"},       {243, "unknown", "unknown"},        {245, "json", "json"},
      {246, "decimal", "decimal"},     {247, "enum", "enum"},              {248, "set", "set"},
      {249, "tinyblob", "tinyblob"},   {250, "mediumblob", "mediumblob"},  {251, "longblob", "longblob"},
      {252, "blob", "blob"},           {253, "varchar", "varchar"},        {254, "string", "string"},
      {255, "geometry", "geometry"},
  };
  for (const Case& c : cases) {
    // The code is cast to int for the message because a uint8_t would print as a character.
    EXPECT_EQ(type_name(col(c.code)), c.plain) << int(c.code);
    // Setting the binary flag as well shows that it has no part in the name: 252 stays "blob" and
    // 254 stays "string".
    EXPECT_EQ(type_name(col(c.code, unsigned_flag | binary_flag)), c.unsigned_) << int(c.code);
  }
}

// Numbers may carry a leading plus, even in unsigned columns. Dates, years and decimals pass
// through as text, so 0000-00-00 and the scale of 12.50 survive. A NULL-typed column gives an
// empty cell whatever its bytes say. With the binary flag, valid UTF-8 still becomes text and only
// other bytes become Bytes.
TEST(MySqlValues, Conversions) {
  // Values with a zero byte are built with an explicit length, since a plain literal would end at
  // that byte.
  struct Case { ColumnInfo column; std::string bytes; CellValue want; };
  // BIT bytes are read high byte first and cut to the declared width: 02 01 is 0000001000000001,
  // whose last ten digits are 1000000001. VECTOR shows its bytes in hex in the order they arrive.
  // JSON is parsed and written anew with two-space indents and sorted keys; the last of duplicate
  // keys wins, 2.50 becomes 2.5, and the largest 64-bit unsigned number stays exact.
  const Case cases[] = {
      {col(1), "-128", CellValue(std::int8_t{-128})},
      {col(1, unsigned_flag), "255", CellValue(std::uint8_t{255})},
      {col(1, unsigned_flag), "+7", CellValue(std::uint8_t{7})},
      {col(2), "+32767", CellValue(std::int16_t{32767})},
      {col(2, unsigned_flag), "65535", CellValue(std::uint16_t{65535})},
      {col(3), "-2147483648", CellValue(std::int32_t{-2147483647 - 1})},
      {col(3, unsigned_flag), "4294967295", CellValue(std::uint32_t{4294967295u})},
      {col(9), "-8388608", CellValue(std::int64_t{-8388608})},
      {col(9, unsigned_flag), "16777215", CellValue(std::uint64_t{16777215})},
      {col(8), "-9223372036854775808", CellValue(std::int64_t(INT64_MIN))},
      {col(8, unsigned_flag), "18446744073709551615", CellValue(std::uint64_t(UINT64_MAX))},
      {col(4), "1.5", CellValue(1.5f)},
      {col(5), "-2.25e10", CellValue(-2.25e10)},
      {col(5), "+3", CellValue(3.0)},
      {col(6), "anything", CellValue()},
      {col(246), "12.50", CellValue("12.50")},
      {col(10), "0000-00-00", CellValue("0000-00-00")},
      {col(12), "2024-00-15 10:00:00", CellValue("2024-00-15 10:00:00")},
      {col(13), "2024", CellValue("2024")},
      {col(247), "b", CellValue("b")},
      {col(16, binary_flag, 3), std::string("\x05", 1), CellValue("101")},
      {col(16, binary_flag, 10), std::string("\x02\x01", 2), CellValue("1000000001")},
      {col(16, binary_flag, 64), std::string(8, '\xff'), CellValue(std::string(64, '1'))},
      {col(242, binary_flag), std::string("\x00\x00\x80\x3f", 4), CellValue("0x0000803F")},
      {col(245), R"({"b":1,"a":[]})", CellValue("{\n  \"a\": [],\n  \"b\": 1\n}")},
      {col(245), "[1, 2.50, -3, 18446744073709551615] \n", CellValue("[\n  1,\n  2.5,\n  -3,\n  18446744073709551615\n]")},
      {col(245), R"({"a":1,"a":2})", CellValue("{\n  \"a\": 2\n}")},
      {col(253), "h\xC3\xA9", CellValue("h\xC3\xA9")},
      {col(252, binary_flag), "text", CellValue("text")},
      {col(252, binary_flag), std::string("\xff\x00", 2), CellValue(cell::Bytes{0xff, 0x00})},
      {col(254, binary_flag), std::string("\x80", 1), CellValue(cell::Bytes{0x80})},
      {col(243), "x", CellValue("x")},
  };
  for (const Case& c : cases) {
    auto got = convert_value(c.column, c.bytes);
    // Stops at the first failure, because the next line reads through the result.
    ASSERT_TRUE(got) << int(c.column.type) << " " << c.bytes << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << int(c.column.type) << " " << c.bytes;
  }
}

// The text before the colon names the step that failed, and the rest gives the reason.
TEST(MySqlValues, Failures) {
  struct Case { ColumnInfo column; std::string bytes; std::string want; };
  // A minus in an unsigned column counts as a bad digit, whereas -129 in a TINYINT is well formed
  // but too small. Spaces are not skipped. E2 82 is the start of a three-byte sequence and so is
  // incomplete, while C0 can never start one and is invalid. JSON columns count from 1: in {"a":}
  // the closing brace is the sixth character.
  const Case cases[] = {
      {col(1), "128", "parse int: number too large to fit in target type"},
      {col(1), "-129", "parse int: number too small to fit in target type"},
      {col(1, unsigned_flag), "-1", "parse int: invalid digit found in string"},
      {col(3), " 1", "parse int: invalid digit found in string"},
      {col(3), "", "parse int: cannot parse integer from empty string"},
      {col(3), "-", "parse int: invalid digit found in string"},
      {col(8), "1e3", "parse int: invalid digit found in string"},
      {col(5), "abc", "parse float: invalid float literal"},
      {col(4), "", "parse float: cannot parse float from empty string"},
      {col(253), "a\xff", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 1"},
      {col(253), "ab\xE2\x82", "invalid UTF-8: incomplete utf-8 byte sequence from index 2"},
      {col(246), "\xC0\x80", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
      // Bytes that are not UTF-8 fail as such in a number column too.
      {col(3), "1\xff", "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 1"},
      {col(5), "\xE2\x82", "invalid UTF-8: incomplete utf-8 byte sequence from index 0"},
      {col(245), "{\"a\":}", "parse JSON: expected value at line 1 column 6"},
      {col(245), "[1] x", "parse JSON: trailing characters at line 1 column 5"},
      {col(255), "abc", "parse geometry: value too short: 3 bytes"},
  };
  for (const Case& c : cases) {
    auto got = convert_value(c.column, c.bytes);
    ASSERT_FALSE(got) << c.bytes;
    EXPECT_EQ(got.error().message(), c.want);
  }
}

// Texts are checked eight bytes at a time: a bad byte or a cut sequence is
// found at its own index wherever it falls against those words, after an
// ASCII run of any length and after a valid sequence of two or three bytes;
// a text with none is whole, multi-byte sequences at every place included.
TEST(MySqlValues, EveryPlaceOfABadByteIsFound) {
  // The leads are 0, 2 and 4 bytes long and the runs reach 20, so the tested position moves
  // through every offset from 0 to 24, across three eight-byte boundaries.
  for (std::string lead : {"", "\xC3\xA9", "x\xE2\x82\xAC"})
    for (std::size_t run = 0; run <= 20; ++run) {
      const std::string before = lead + std::string(run, 'a');
      // Positions count bytes, not characters: the last lead is 4 bytes long, so with a run of 3
      // the next byte has index 7.
      const std::string at = std::to_string(before.size());
      EXPECT_EQ(utf8_problem(before), std::nullopt) << before;
      // With 7 bytes in front, this two-byte sequence occupies indexes 7 and 8 and so straddles
      // two words.
      EXPECT_EQ(utf8_problem(before + "\xC3\xA9" + std::string(run, 'b')), std::nullopt) << before;
      EXPECT_EQ(utf8_problem(before + "\xFF" + std::string(run, 'b')),
                "invalid utf-8 sequence of 1 bytes from index " + at) << before;
      // The reported index is where the cut sequence begins, not where the text ends.
      EXPECT_EQ(utf8_problem(before + "\xE2\x82"), "incomplete utf-8 byte sequence from index " + at) << before;
    }
}

TEST(MySqlValues, BitShorterThanDeclaredShowsWhatArrived) {
  // Only one byte arrived for 12 declared bits, so eight digits are shown and none are made up to
  // fill the width.
  EXPECT_EQ(bit_string(std::string("\x01", 1), 12), "00000001");
  EXPECT_EQ(bit_string("", 5), "");
}

}  // namespace
}  // namespace velmorine::mysql
