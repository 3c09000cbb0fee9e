// The value conversions, case by case from the wire bytes.
#include "decode.hpp"

#include <tds/values.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace velmorine::tds {
namespace {

using cell::CellValue;
using B = std::vector<std::uint8_t>;

// Records a failed conversion without ending the test and hands back a default CellValue for the
// caller's own check.
CellValue converted(TypeInfo t, const B& data) {
  auto v = convert(t, data);
  EXPECT_TRUE(v) << (v ? "" : v.error().text);
  return v ? *v : CellValue();
}

// Leaves the length at its default; convert goes by the size of the data, as the IntN cases of
// one, two and eight bytes show.
TypeInfo of(std::uint8_t code, std::uint8_t scale = 0) {
  TypeInfo t;
  t.code = code;
  t.scale = scale;
  return t;
}

// Writes the low n bytes of v, lowest first: le(330, 2) gives 4A 01. Negative numbers are cast to
// the field's width by the caller, so -60 in two bytes is FFC4 and goes out as C4 FF. n may be at
// most 8, as a wider shift is undefined.
B le(std::uint64_t v, int n) {
  B b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return b;
}
B cat(B a, const B& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The data is the value's bytes alone, without the length prefix that read_value takes off a row.
struct TextCase {
  const char* what;
  TypeInfo type;
  B data;
  const char* text;
};

TEST(Values, TextForms) {
  // datetime 2024-02-29 13:45:10.123: day 45349 from 1900, 13:45:10 plus 37 three-hundredths.
  const std::uint32_t ticks = (13 * 3600 + 45 * 60 + 10) * 300 + 37;
  // Times count units of the scale from midnight: 13:45:10.25 at scale 2 is 49510 * 100 + 25 =
  // 4951025. The date, datetime2 and datetimeoffset types count days from 0001-01-01, so 738885 is
  // 2024-01-01, while datetime and smalldatetime count from 1900. Decimals start with a sign byte,
  // 1 for positive and 0 for negative. Money counts ten-thousandths, its high four bytes first,
  // and a GUID has its first three groups byte-swapped.
  const TextCase cases[] = {
      {"datetime", of(type::DateTimN), cat(le(45349, 4), le(ticks, 4)), "2024-02-29 13:45:10.123333333"},
      {"datetime before 1900", of(type::DateTime), cat(le(static_cast<std::uint32_t>(-18111), 4), le(0, 4)),
       "1850-06-01 0:00:00.0"},
      {"smalldatetime", of(type::DateTim4), cat(le(45290, 2), le(8 * 60 + 30, 2)), "2024-01-01 8:30:00.0"},
      {"time(0)", of(type::TimeN, 0), le(86399, 3), "23:59:59.0"},
      {"time(7)", of(type::TimeN, 7), le(1, 5), "0:00:00.0000001"},
      {"time(2)", of(type::TimeN, 2), le((13 * 3600 + 45 * 60 + 10) * 100 + 25, 3), "13:45:10.25"},
      {"date 0001-01-01", of(type::DateN), le(0, 3), "0001-01-01"},
      {"date 9999-12-31", of(type::DateN), le(3652058, 3), "9999-12-31"},
      {"datetime2(3)", of(type::DateTime2N, 3), cat(le(9 * 3600000 + 5 * 60000, 4), le(738885, 3)),
       "2024-01-01 9:05:00.0"},
      // The wire holds UTC: 04:30 UTC at +05:30 is 10:00 local.
      {"datetimeoffset +05:30", of(type::DateTimeOffsetN, 0), cat(cat(le(4 * 3600 + 30 * 60, 3), le(738885, 3)), le(330, 2)),
       "2024-01-01 10:00:00.0 +05:30:00"},
      // 01:30 UTC at -01:00 is 00:30 local.
      {"datetimeoffset -01:00", of(type::DateTimeOffsetN, 0),
       cat(cat(le(5400, 3), le(738885, 3)), le(static_cast<std::uint16_t>(-60), 2)), "2024-01-01 0:30:00.0 -01:00:00"},
      // 23:45 UTC on 2023-12-31 at +01:00 carries into the next day.
      {"datetimeoffset carry", of(type::DateTimeOffsetN, 0), cat(cat(le(23 * 3600 + 45 * 60, 3), le(738884, 3)), le(60, 2)),
       "2024-01-01 0:45:00.0 +01:00:00"},
      {"datetimeoffset -00:30", of(type::DateTimeOffsetN, 0),
       cat(cat(le(1800, 3), le(738885, 3)), le(static_cast<std::uint16_t>(-30), 2)), "2024-01-01 0:00:00.0 -00:30:00"},
      {"decimal(10,0) 123", of(type::DecimalN, 0), cat({1}, le(123, 4)), "123.0"},
      {"decimal(10,3) -0.005", of(type::DecimalN, 3), cat({0}, le(5, 4)), "-0.005"},
      {"decimal(6,2) 12.5", of(type::NumericN, 2), cat({1}, le(1250, 4)), "12.50"},
      {"decimal(4,1) -1.5", of(type::DecimalN, 1), cat({0}, le(15, 4)), "-1.5"},
      {"decimal(38,0) largest", of(type::DecimalN, 0),
       cat({1}, cat(le(0x098a223fffffffffULL, 8), le(0x4b3b4ca85a86c47aULL, 8))),
       "99999999999999999999999999999999999999.0"},
      {"money 12.3456", of(type::MoneyN), cat(le(0, 4), le(123456, 4)), "12.3456"},
      {"money negative", of(type::Money), cat(le(0xFFFFFFFF, 4), le(static_cast<std::uint32_t>(-123456), 4)), "-12.3456"},
      {"smallmoney -1.5", of(type::Money4), le(static_cast<std::uint32_t>(-15000), 4), "-1.5000"},
      {"money beyond a double's digits", of(type::Money), cat(le(0x7FFFFFFF, 4), le(0xFFFFFFFF, 4)),
       "922337203685477.5807"},
      {"guid", of(type::Guid), B{0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0, 0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF},
       "6f9619ff-8b86-d011-b42d-00c04fc964ff"},
      {"nvarchar", of(type::NVarChar), B{'x', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE}, "x\xC3\xA9\xF0\x9F\x98\x80"},
      {"varchar cp1252", of(type::BigVarChr), B{'a', 0xE9, 0x80}, "a\xC3\xA9\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    auto v = converted(c.type, c.data);
    // Ends the test at a value that is not text, as the next line would dereference a null
    // pointer.
    ASSERT_NE(v.get_if<std::string>(), nullptr) << c.what;
    EXPECT_EQ(*v.get_if<std::string>(), c.text) << c.what;
  }
}

TEST(Values, NumberKinds) {
  // A one-byte integer is unsigned, so 200 stays 200; the wider ones are signed, and FE FF reads
  // as -2.
  EXPECT_EQ(converted(of(type::IntN), le(200, 1)), CellValue(std::uint8_t{200}));
  EXPECT_EQ(converted(of(type::IntN), le(static_cast<std::uint16_t>(-2), 2)), CellValue(std::int16_t{-2}));
  EXPECT_EQ(converted(of(type::Int4), le(1, 4)), CellValue(std::int32_t{1}));
  EXPECT_EQ(converted(of(type::IntN), le(static_cast<std::uint64_t>(-5), 8)), CellValue(std::int64_t{-5}));
  // Four bytes must come back as a float and eight as a double, though both patterns encode 1.5.
  EXPECT_EQ(converted(of(type::FltN), le(0x3FC00000, 4)), CellValue(1.5f));
  EXPECT_EQ(converted(of(type::Flt8), le(0x3FF8000000000000ULL, 8)), CellValue(1.5));
  EXPECT_EQ(converted(of(type::BitN), B{1}), CellValue(true));
  EXPECT_EQ(converted(of(type::BigVarBin), B{0, 255}), CellValue(cell::Bytes{0, 255}));
}

TEST(Values, NullsAndBadLengths) {
  struct Case {
    TypeInfo type;
    // Unlike the data of TextCase, this is the value as it stands in a row, length prefix
    // included.
    B row;
  };
  TypeInfo varchar = of(type::BigVarChr);
  TypeInfo max = of(type::NVarChar);
  max.partly_length_prefixed = true;
  // Null is marked differently by type: a zero length byte for IntN and DateTime2N, FFFF in the
  // two-byte length of varchar, eight FF bytes as the total of a max type, and a zero length for
  // Text and Variant.
  const Case nulls[] = {{of(type::IntN), {0}}, {of(type::DateTime2N, 7), {0}}, {varchar, {0xFF, 0xFF}},
                        {max, le(~0ULL, 8)}, {of(type::Text), {0}}, {of(type::Variant), le(0, 4)}};
  for (const auto& c : nulls) {
    Reader r(c.row);
    auto v = read_value(r, c.type);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->is_null()) << type_name(c.type);
  }
  // A length the type cannot have, and a value longer than the answer.
  EXPECT_FALSE(convert(of(type::IntN), le(1, 3)));
  B cut = {10, 'a'};
  Reader r(cut);
  EXPECT_EQ(read_value(r, of(type::IntN)).error().kind, ErrorKind::Protocol);
  // A chunk announced longer than what the answer holds.
  B chunks = cat(cat(le(4, 8), le(1000, 4)), B{'a', 0});
  // The row gives a total of 4, then a chunk length of 1000 with only two bytes behind it.
  Reader rc(chunks);
  EXPECT_EQ(read_value(rc, max).error().kind, ErrorKind::Protocol);
}

TEST(Values, TypeNames) {
  struct Case {
    std::uint8_t code;
    std::uint32_t length;
    const char* name;
  };
  // IntN takes its name from the length, but a four-byte MoneyN or DateTimN stays money or
  // datetime; only the fixed codes Money4 and DateTim4 give money4 and datetime4. NVarChar, NChar
  // and NText share the names of the plain text types.
  const Case cases[] = {{type::IntN, 4, "int4"},       {type::IntN, 1, "int1"},   {type::FltN, 8, "float8"},
                        {type::MoneyN, 4, "money"},    {type::Money4, 4, "money4"}, {type::DateTimN, 4, "datetime"},
                        {type::DateTim4, 4, "datetime4"}, {type::NVarChar, 8000, "varchar"}, {type::NChar, 2, "char"},
                        {type::BigVarBin, 10, "binary"}, {type::NText, 0, "text"}, {type::DateTimeOffsetN, 0, "datetime_offset"},
                        {type::Variant, 0, "variant"}, {type::Guid, 16, "guid"}, {type::NumericN, 17, "numeric"}};
  for (const auto& c : cases) {
    TypeInfo t;
    t.code = c.code;
    t.length = c.length;
    EXPECT_EQ(type_name(t), c.name);
  }
}

TEST(Values, DayCounts) {
  EXPECT_EQ(date_text(days_from_1900(0)), "1900-01-01");
  // Days before 1900 are negative: the 147 years from 1753 hold 147 * 365 + 35 leap days = 53690.
  EXPECT_EQ(date_text(days_from_1900(-53690)), "1753-01-01");
  EXPECT_EQ(offset_text(0), "+00:00:00");
}

}  // namespace
}  // namespace velmorine::tds
