/*
 * Tests hex encoding in both cases, the conversion of single digits, and strict decoding. Encoding
 * is checked against fixed texts, digits by a round trip, and decoding mostly by input it must
 * refuse.
 */
#include <runtime/hex.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmorine::runtime {
namespace {

TEST(Hex, EncodesEveryByteInEitherCase) {
  const struct {
    std::string bytes, lower, upper;
  } cases[] = {
      {"", "", ""},
      {std::string(1, '\0'), "00", "00"},
      {"\x01\xab\xCD\xff", "01abcdff", "01ABCDFF"},
      {"Az", "417a", "417A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_encode(c.bytes), c.lower);
    EXPECT_EQ(hex_encode(c.bytes, HexCase::Upper), c.upper);
    // The prefix must survive, since appending adds to the string rather than replacing it.
    std::string appended = "0x";
    append_hex(appended, c.bytes, HexCase::Upper);
    EXPECT_EQ(appended, "0x" + c.upper);
  }
  const unsigned char digest[] = {0xde, 0xad, 0x00};
  EXPECT_EQ(hex_encode(std::span<const unsigned char>(digest)), "dead00");
  std::string one;
  append_hex_byte(one, 0x7f);
  EXPECT_EQ(one, "7f");
}

TEST(Hex, DigitValues) {
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(hex_value(hex_digit(static_cast<unsigned>(v))), v);
    EXPECT_EQ(hex_value(hex_digit(static_cast<unsigned>(v), HexCase::Upper)), v);
  }
  // '/' and ':' border the digits, '@' and '`' come just before the letters, and '\xff' is
  // negative where char is signed.
  for (char c : {'g', 'G', ' ', 'x', '\0', '\xff', '/', ':', '@', '`'}) EXPECT_EQ(hex_value(c), -1) << c;
}

TEST(Hex, DecodesPairsOfDigitsOfEitherCase) {
  // Empty text decodes to an empty string, which differs from nullopt, the sign of failure.
  // "\xc3\xa9" has an even length, so only the digit check can refuse it.
  const struct {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"00", std::string(1, '\0')},
      {"01abCDff", std::string("\x01\xab\xcd\xff")},
      {"0", std::nullopt},        // odd length
      {"abc", std::nullopt},      // odd length
      {"0g", std::nullopt},       // not a digit
      {"g0", std::nullopt},
      {" 1", std::nullopt},       // no blanks
      {"+1", std::nullopt},       // no signs
      {"0x10", std::nullopt},     // no prefix
      {"\xc3\xa9", std::nullopt}, // non-ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(hex_decode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace velmorine::runtime
