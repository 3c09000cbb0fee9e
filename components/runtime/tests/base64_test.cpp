/*
 * Tests the Base64 encoder and decoder from three sides: fixed vectors with the padding rules, the
 * position and kind reported for a fault, and agreement of the block-wise encoders with a slow
 * reference. The reference, plain_base64, is compared both with the public function and with the
 * separate block paths, which handle whole three-byte groups only. Inputs come from a seeded
 * generator, so a failing length can be reproduced.
 */
#include <runtime/base64.hpp>

#include "base64_blocks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

using velmorine::runtime::base64_decode;
using velmorine::runtime::base64_encode;

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // The explicit length of 4 keeps the zero byte inside the last input, where a plain literal
  // would end the string.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="}};
  for (const auto& [bytes, encoded] : vectors) {
    EXPECT_EQ(base64_encode(bytes), encoded);
    EXPECT_EQ(base64_decode(encoded), bytes) << encoded;
  }
}

TEST(Base64, PaddingCanBeRequired) {
  using velmorine::runtime::Base64Padding;
  EXPECT_EQ(base64_decode("Zg==", Base64Padding::Required), "f");
  // "Zg" and "Zm8" decode when padding is optional; here the missing '=' alone makes them fail.
  // "Zg=" has one of the two it needs.
  for (const char* bad : {"Zg", "Zm8", "Zg="}) EXPECT_FALSE(base64_decode(bad, Base64Padding::Required)) << bad;
}

TEST(Base64, AcceptsUnpaddedText) {
  EXPECT_EQ(base64_decode("Zg"), "f");
  EXPECT_EQ(base64_decode("Zm8"), "fo");
  EXPECT_EQ(base64_decode("AP8A"), std::string("\0\xFF\0", 3));
}

TEST(Base64, RefusesEverythingButOneCanonicalEncoding) {
  // Besides stray characters and wrong lengths, the list has texts whose last symbol carries
  // unused bits that are not zero. In "Zh==" the 'h' is 33, binary 100001, but one byte needs only
  // its top two bits; accepting it would give "f" a second spelling beside "Zg==".
  for (const char* bad : {"Zg==Zm9v",  // data after the padding would be lost
                          "Z", "Zm9vY", "Zg=", "Zm8==", "Zg===", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zm-_", "aGk=x", "aGk==="})
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
}

TEST(Base64, PaddingCanBeForbidden) {
  using velmorine::runtime::Base64Padding;
  EXPECT_EQ(base64_decode("Zg", Base64Padding::Forbidden), "f");
  EXPECT_EQ(base64_decode("Zm9v", Base64Padding::Forbidden), "foo");
  EXPECT_EQ(base64_decode("", Base64Padding::Forbidden), "");
  // Leaving out the padding does not relax the other rules: "Zh" still fails for its leftover bits
  // and "Z" for holding only six bits.
  for (const char* bad : {"Zg==", "Zm8=", "Zg=", "Zg==Zm9v", "Z", "Zh"})
    EXPECT_FALSE(base64_decode(bad, Base64Padding::Forbidden)) << bad;
}

TEST(Base64, NamesTheFirstFault) {
  using velmorine::runtime::Base64Error;
  using velmorine::runtime::Base64Padding;
  using velmorine::runtime::base64_decode_checked;
  using Kind = Base64Error::Kind;
  // The offset is that of the character at fault, or the text's length when something is missing
  // there, and then byte is 0: "Zg" with required padding gives offset 2. With padding forbidden,
  // a '=' at the end is a Padding fault, but one followed by more data, as in "AA=A", is a Symbol
  // fault.
  const struct {
    const char* text;
    Base64Padding padding;
    Kind kind;
    std::size_t offset;
    unsigned char byte;
  } cases[] = {
      {"AAE=", Base64Padding::Forbidden, Kind::Padding, 3, '='},
      {"AA=A", Base64Padding::Forbidden, Kind::Symbol, 2, '='},
      {"AA-A", Base64Padding::Forbidden, Kind::Symbol, 2, '-'},
      {"AAAAA", Base64Padding::Forbidden, Kind::Length, 5, 0},
      {"AAF", Base64Padding::Forbidden, Kind::LastSymbol, 2, 'F'},
      {"Zg==Zm9v", Base64Padding::Optional, Kind::Padding, 2, '='},
      {"Zg===", Base64Padding::Optional, Kind::Padding, 2, '='},
      {"Zm 9v", Base64Padding::Optional, Kind::Symbol, 2, ' '},
      {"Zg", Base64Padding::Required, Kind::Padding, 2, 0},
      {"Zh==", Base64Padding::Required, Kind::LastSymbol, 1, 'h'},
  };
  for (const auto& c : cases) {
    auto r = base64_decode_checked(c.text, c.padding);
    // Must stop the test on success, because a decoded result has no error to read below.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().offset, c.offset) << c.text;
    EXPECT_EQ(r.error().byte, c.byte) << c.text;
  }
}

TEST(Base64, UrlAlphabetWithoutPadding) {
  using velmorine::runtime::base64url_encode;
  // The bytes FB FF split into 62, 63 and 60, so "-_8" covers both symbols in which this alphabet
  // differs from the standard one.
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}, {std::string("\xff\xfe\x00\x01", 4), "__4AAQ"}};
  for (const auto& [bytes, encoded] : vectors) EXPECT_EQ(base64url_encode(bytes), encoded) << encoded;
}

TEST(Base64, EncodesIntoTheCallersBuffer) {
  using velmorine::runtime::base64_encode_into;
  using velmorine::runtime::base64_encoded_size;
  for (std::size_t n = 0; n < 8; ++n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(0xF0 + i));
    // '?' is outside the alphabet, so a position the encoder leaves unwritten shows up in the
    // comparison below.
    std::string text(base64_encoded_size(n), '?');
    char* end = base64_encode_into(text.data(), {reinterpret_cast<const std::uint8_t*>(bytes.data()), n});
    // The returned pointer is one past the last character written and must agree with the size
    // computed beforehand, also for zero bytes.
    EXPECT_EQ(end, text.data() + text.size());
    EXPECT_EQ(text, base64_encode(bytes));
  }
}

namespace {

// Six bits at a time, as the definition reads: what every faster path must
// match byte for byte.
std::string plain_base64(const std::string& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    bits += 8;
    // Fewer than six bits stay behind after the loop, so at most 5 + 8 are pending at once and the
    // 32-bit buffer may shift old ones out at the top.
    while (bits >= 6) {
      bits -= 6;
      text += alphabet[(buffer >> bits) & 63];
    }
  }
  // Leftover bits are moved to the top of a last symbol and filled with zeros. For "f" (0x66) the
  // loop emits 25, 'Z'; the remaining bits 10 shift left by 4 to 32, 'g', and padding completes
  // "Zg==".
  if (bits > 0) text += alphabet[(buffer << (6 - bits)) & 63];
  while (text.size() % 4 != 0) text += '=';
  return text;
}

std::string random_bytes(std::size_t n, std::uint32_t seed) {
  std::string bytes(n, '\0');
  for (char& c : bytes) {
    // Unsigned arithmetic wraps modulo 2^32. The byte is taken from the top because the low bits
    // of such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

}  // namespace

// Lengths around every path's block (12 and 24 bytes taken, 16 and 28 read)
// and its scalar rest, with random bytes and with every byte value in each
// of a group's three places.
TEST(Base64, EveryLengthMatchesThePlainEncoding) {
  // 256 leaves remainder 1 when divided by 3, so each of the three rounds puts a given value one
  // place further within its group. The copy without its first byte shifts the data again and
  // brings the length to 1535, which also ends in a partial group.
  std::string every_value;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) every_value += static_cast<char>(b);
  every_value += every_value.substr(1);
  EXPECT_EQ(base64_encode(every_value), plain_base64(every_value));
  for (std::size_t n = 0; n <= 100; ++n)
    for (std::uint32_t seed : {1u, 7u, 12345u}) {
      const std::string bytes = random_bytes(n, seed + static_cast<std::uint32_t>(n));
      ASSERT_EQ(base64_encode(bytes), plain_base64(bytes)) << "length " << n;
    }
}

TEST(Base64, EachPathThisProcessorHasMatchesThePlainEncoding) {
  namespace blocks = velmorine::runtime::base64_blocks;
  ASSERT_TRUE(blocks::supported(blocks::fastest()));
  for (const blocks::Path path : {blocks::Path::Table, blocks::Path::Ssse3, blocks::Path::Avx2}) {
    // The vector paths use instructions that some processors lack, so they are only called where
    // supported.
    if (!blocks::supported(path)) continue;
    for (std::size_t n = 0; n <= 100; ++n) {
      const std::string bytes = random_bytes(n, 99 + static_cast<std::uint32_t>(n));
      // Guard characters after the room for the text: a path writes only
      // the groups it took.
      const std::size_t whole = n / 3 * 3;
      std::string text(whole / 3 * 4 + 8, '#');
      char* out = text.data();
      // The call moves out past the text and returns the bytes consumed. For n = 5 it takes 3
      // bytes and writes 4 characters, leaving the other two bytes to the caller.
      const std::size_t taken = blocks::encode(path, out, reinterpret_cast<const std::uint8_t*>(bytes.data()), n);
      ASSERT_EQ(taken, whole) << "length " << n << ", path " << static_cast<int>(path);
      ASSERT_EQ(out, text.data() + whole / 3 * 4);
      EXPECT_EQ(text.substr(0, whole / 3 * 4), plain_base64(bytes.substr(0, whole))) << "length " << n;
      EXPECT_EQ(text.substr(whole / 3 * 4), "########") << "length " << n;
    }
  }
}
