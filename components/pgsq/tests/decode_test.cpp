// Text-format cell decoding by column type.
#include <pgsq/decode.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmorine;
using namespace velmorine::pgsq;
using cell::CellValue;

namespace {
PgColumn known(std::uint32_t oid) { return PgColumn{"c", {PgColumnType::Known{oid}}, oid, true}; }
Result<CellValue, PgsqDecodeError> decode(std::uint32_t oid, std::string_view text) { return decode_text_value(known(oid), text); }
std::string error_of(std::uint32_t oid, std::string_view text) {
  auto r = decode(oid, text);
  return r ? "(ok)" : r.error().message();
}
}  // namespace

TEST(Decode, NullAndFormat) {
  auto binary = known(23);
  binary.text_format = false;
  EXPECT_TRUE(decode_text_value(binary, std::nullopt)->is_null());
  EXPECT_EQ(decode_text_value(binary, "1").error().message(), "Unsupported format: Only support 'text' format");
  PgColumn named{"m", {PgColumnType::Named{"mood"}}, 99999, true};
  EXPECT_EQ(*decode_text_value(named, "ok"), CellValue("ok"));
}

TEST(Decode, ScalarRules) {
  struct Case {
    std::uint32_t oid;
    const char* text;
    CellValue expected;
  } cases[] = {
      {16, "t", CellValue(true)},
      {16, "f", CellValue(false)},
      {16, "true", CellValue(true)},
      {21, "32767", CellValue(std::int16_t(32767))},
      {21, "-32768", CellValue(std::int16_t(-32768))},
      {21, "+7", CellValue(std::int16_t(7))},
      {23, "-2147483648", CellValue(std::int32_t(-2147483648LL))},
      {20, "9223372036854775807", CellValue(std::int64_t(9223372036854775807LL))},
      {20, "-9223372036854775808", CellValue(std::int64_t(-9223372036854775807LL - 1))},
      {26, "4294967295", CellValue(std::uint32_t(4294967295u))},
      {701, "1e308", CellValue(1e308)},
      {701, "1e309", CellValue(std::numeric_limits<double>::infinity())},
      {701, "-Infinity", CellValue(-std::numeric_limits<double>::infinity())},
      {700, "1.5", CellValue(1.5f)},
      {1700, "123456789012345678901234567890.123456", CellValue("123456789012345678901234567890.123456")},
      {114, "{\"b\": 1,  \"a\": 2}", CellValue("{\"b\": 1,  \"a\": 2}")},
      {1007, "{1,2,3}", CellValue("{1,2,3}")},
      {17, "\\x", CellValue(cell::Bytes{})},
      {17, "\\x00ff", CellValue(cell::Bytes{0, 255})},
      {17, "a\\\\b\\000\\377", CellValue(cell::Bytes{'a', '\\', 'b', 0, 255})},  // escape output format
      {17, "abc", CellValue(cell::Bytes{'a', 'b', 'c'})},
      // Either side of the widths the one-pass integer reading takes.
      {21, "9999", CellValue(std::int16_t(9999))},
      {21, "-0", CellValue(std::int16_t(0))},
      {23, "999999999", CellValue(std::int32_t(999999999))},
      {23, "2147483647", CellValue(std::int32_t(2147483647))},
      {20, "-999999999999999999", CellValue(std::int64_t(-999999999999999999LL))},
      {26, "0004294967295", CellValue(std::uint32_t(4294967295u))},
      {701, "+1.5", CellValue(1.5)},
      {701, ".5", CellValue(0.5)},
      {701, "5.", CellValue(5.0)},
      {701, "1e-400", CellValue(0.0)},
      {701, "4.9e-324", CellValue(4.9e-324)},
      {701, "-1e400", CellValue(-std::numeric_limits<double>::infinity())},
      {700, "3.5e38", CellValue(std::numeric_limits<float>::infinity())},
      {17, "\\xAbCd", CellValue(cell::Bytes{0xAB, 0xCD})},
      {25, "caf\xC3\xA9", CellValue("caf\xC3\xA9")},
      {25, "bad\xFF", CellValue("bad\xEF\xBF\xBD")},
  };
  for (const auto& c : cases) {
    auto r = decode(c.oid, c.text);
    ASSERT_TRUE(r) << c.oid << " " << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.expected) << c.oid << " " << c.text;
  }
  auto nan = decode(701, "NaN");
  ASSERT_TRUE(nan);
  EXPECT_TRUE(std::isnan(*nan->get_if<double>()));
}

TEST(Decode, ErrorTexts) {
  struct Case {
    std::uint32_t oid;
    const char* text;
    const char* error;
  } cases[] = {
      {16, "x", "Invalid bool: 'x'"},
      {16, "", "Invalid bool: ''"},
      {21, "32768", "Parse int: number too large to fit in target type"},
      {21, "-32769", "Parse int: number too small to fit in target type"},
      {21, " 7", "Parse int: invalid digit found in string"},
      {21, "", "Parse int: cannot parse integer from empty string"},
      {21, "-", "Parse int: invalid digit found in string"},
      {26, "-1", "Parse int: invalid digit found in string"},
      {23, "1\xFF", "Invalid uft8: invalid utf-8 sequence of 1 bytes from index 1"},
      {23, "1\xE2\x82", "Invalid uft8: incomplete utf-8 byte sequence from index 1"},
      {23, "2147483648", "Parse int: number too large to fit in target type"},
      {23, "0x10", "Parse int: invalid digit found in string"},
      {21, "+", "Parse int: invalid digit found in string"},
      {17, "\\x\xFF\xFF", "Invalid uft8: invalid utf-8 sequence of 1 bytes from index 2"},
      {17, "\\x0g", "Parse bytes: Invalid character 'g' at position 1"},
      {701, "", "Parse float: cannot parse float from empty string"},
      {701, "0x1p3", "Parse float: invalid float literal"},
      {701, "1.5 ", "Parse float: invalid float literal"},
      {17, "\\x0", "Parse bytes: Odd number of digits"},
      {17, "\\xzz", "Parse bytes: Invalid character 'z' at position 0"},
      {17, "\\q", "Invalid bytes: bytes must start with '\\x'"},
      {3802, "{\"a\": }", "Invalid JSON: expected value at line 1 column 7"},
      {3802, "[1] x", "Invalid JSON: trailing characters at line 1 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.oid, c.text), c.error) << c.oid << " " << c.text;
  EXPECT_EQ(error_of(3802, std::string(200, '[') + std::string(200, ']')).rfind("Invalid JSON: recursion limit exceeded", 0),
            0u);
}

TEST(Decode, JsonbIsReindentedWithSortedKeys) {
  auto r = decode(3802, R"({"b": 1, "a": [1.50, 2], "e": {}, "d": [], "a": [10, 2e400]})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r->get_if<std::string>(), "{\n  \"a\": [\n    10,\n    2e400\n  ],\n  \"b\": 1,\n  \"d\": [],\n  \"e\": {}\n}");
  // A long number keeps every digit.
  std::string big(400, '7');
  EXPECT_EQ(*decode(3802, big)->get_if<std::string>(), big);
  EXPECT_EQ(*decode(3802, "\"\\u00e9\"")->get_if<std::string>(), "\"\\u00e9\"");
}
