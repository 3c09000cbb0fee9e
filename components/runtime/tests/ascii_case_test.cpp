/*
 * Checks the ASCII case helpers by tables of inputs and expected results: folding by copy and in
 * place, equality, and prefix matching. The tables centre on bytes that must not change, such as
 * the neighbours of the letter ranges, UTF-8 sequences and an embedded zero byte.
 */
#include <runtime/ascii_case.hpp>

#include <gtest/gtest.h>

#include <string>

namespace velmorine::runtime {
namespace {

TEST(AsciiCase, FoldsOnlyAsciiLetters) {
  const struct {
    std::string text, lower, upper;
  } cases[] = {
      {"", "", ""},
      {"Content-Type", "content-type", "CONTENT-TYPE"},
      {"a1_Z@[`{", "a1_z@[`{", "A1_Z@[`{"},
      // UTF-8 bytes stay as they are: "É" and "ß" are not ASCII.
      {"\xc3\x89t\xc3\xa9 Stra\xc3\x9f" "e", "\xc3\x89t\xc3\xa9 stra\xc3\x9f" "e", "\xc3\x89T\xc3\xa9 STRA\xc3\x9f" "E"},
      {std::string("\0A\xff", 3), std::string("\0a\xff", 3), std::string("\0A\xff", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_lowercase(c.text), c.lower);
    EXPECT_EQ(ascii_uppercase(c.text), c.upper);
    // One string goes through both in-place folds, so the upper fold starts from lowercased text
    // and must still reach the same result as folding the original.
    std::string in_place = c.text;
    ascii_lower_in_place(in_place);
    EXPECT_EQ(in_place, c.lower);
    ascii_upper_in_place(in_place);
    EXPECT_EQ(in_place, c.upper);
  }
}

TEST(AsciiCase, ComparesIgnoringAsciiCase) {
  const struct {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"NaN", "nan", true},
      {"Infinity", "INFINITY", true},
      {"inf", "infinity", false},
      {"a", "b", false},
      {"@", "`", false},  // one apart from a letter pair, but not letters
      {"[", "{", false},
      {"\xc3\x89", "\xc3\xa9", false},  // É and é differ: no Unicode folding
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " " << c.b;
    // Swapped operands must give the same answer, which also tries the shorter text on either
    // side, as with "inf" and "infinity".
    EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal) << c.a << " " << c.b;
  }
  // Compiles only while the comparison stays usable in constant expressions.
  static_assert(ascii_iequals("Select", "SELECT"));
}

TEST(AsciiCase, StartsWithIgnoringAsciiCase) {
  EXPECT_TRUE(ascii_istarts_with("SELECT 1", "select"));
  EXPECT_TRUE(ascii_istarts_with("abc", ""));
  EXPECT_TRUE(ascii_istarts_with("xn--abc", "XN--"));
  EXPECT_FALSE(ascii_istarts_with("sel", "select"));
  EXPECT_FALSE(ascii_istarts_with(" select", "select"));
}

}  // namespace
}  // namespace velmorine::runtime
