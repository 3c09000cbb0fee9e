/*
 * Covers the identifier helpers: Z85 text, random keys and UUIDs, the millisecond clock, UTF-8
 * checking and repair, and whole-text comparison. Random output cannot be compared with fixed
 * values, so those tests check its shape and that repeated calls give different results.
 */
#include <runtime/ids.hpp>

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace velmorine::runtime;

TEST(Z85, ReferenceVectorAndRoundTrip) {
  const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  auto back = z85_decode("HelloWorld");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::vector<unsigned char>(std::begin(hello), std::end(hello)));
  // Z85 turns four bytes into five characters and has no padding, so three bytes cannot be
  // encoded, nor four characters decoded.
  const unsigned char odd[] = {1, 2, 3};
  EXPECT_FALSE(z85_encode(odd));
  EXPECT_FALSE(z85_decode("Hell"));
  // '%' stands for 82, so the group is worth 82 * 52,822,061 = 4,331,409,002, above the 32-bit
  // maximum of 4,294,967,295.
  EXPECT_FALSE(z85_decode("%%%%%"));  // 85^5-1 overflows 32 bits
}

TEST(Z85, InvokeKeyIsTwentyCharactersOfTheAlphabet) {
  std::set<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    auto k = make_invoke_key();
    EXPECT_EQ(k.size(), 20u);
    auto raw = z85_decode(k);
    ASSERT_TRUE(raw);
    // Twenty characters are four groups of five, each worth four bytes: 16 bytes.
    EXPECT_EQ(raw->size(), 16u);
    keys.insert(k);
  }
  EXPECT_EQ(keys.size(), 50u);
}

TEST(Uuid, VersionFourText) {
  // The fixed 4 is the version digit; [89ab] is the digit whose top two bits must be 10, the
  // variant.
  std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto u = uuid_v4();
    EXPECT_TRUE(std::regex_match(u, shape)) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Clock, UnixMillisIsPlausible) {
  auto now = unix_millis();
  EXPECT_GT(now, 1'700'000'000'000);  // after 2023
  EXPECT_LT(now, 4'102'444'800'000);  // before 2100
}

TEST(Utf8Lossy, ReplacesMaximalInvalidSubparts) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                        // truncated 3-byte sequence: one replacement
      {"\xE2\x82z", "\xEF\xBF\xBDz"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong: each byte replaced
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // A cut-off but valid beginning, such as E2 82, becomes one replacement character. In ED A0 80
  // the second byte cannot follow ED, so no valid beginning exists and the three bytes are
  // replaced singly.
  for (auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
}

TEST(ConstantTimeEqual, ComparesWholeText) {
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "ab"));
}

TEST(Utf8Valid, AcceptsWellFormedAndRejectsTheRest) {
  // F4 8F BF BF is U+10FFFF, the last code point; F4 90 80 80 in the list below is the first value
  // past it.
  for (std::string ok : {"", "plain", "caf\xC3\xA9", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) EXPECT_TRUE(valid_utf8(ok)) << ok;
  for (std::string bad : {"a\xFFz", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"})
    EXPECT_FALSE(valid_utf8(bad));
}
