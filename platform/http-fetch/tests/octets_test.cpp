/*
 * Pins the mapping between raw header bytes and UTF-8 text: every byte value equals its character
 * number, so E9 becomes C3 A9 and back, and other text yields no value.
 */
#include "octets.hpp"

#include <gtest/gtest.h>

namespace velmorine::http_fetch {
namespace {

TEST(Octets, Latin1TravelsAsTheCharactersOfTheSameNumber) {
  std::string octets("caf\xE9 \x80\xFF", 7);
  auto text = octets_to_utf8(octets);
  EXPECT_EQ(text, "caf\xC3\xA9 \xC2\x80\xC3\xBF");
  EXPECT_EQ(utf8_to_octets(text), octets);
}

TEST(Octets, RefusesTextOutsideLatin1OrInvalidUtf8) {
  for (std::string bad : {"\xE2\x82\xAC" /* euro sign */, "\xC3", "\xC3(", "\xFF", "\xC1\x81" /* overlong 'A' */})
    EXPECT_FALSE(utf8_to_octets(bad)) << bad;
}

}  // namespace
}  // namespace velmorine::http_fetch
