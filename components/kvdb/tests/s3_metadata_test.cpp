// User metadata values in and out of RFC 2047 encoded-words.
#include "s3_metadata.hpp"

#include <gtest/gtest.h>

namespace velmorine::kvdb::s3 {
namespace {

// Printable ASCII passes unchanged, and a single character outside it turns the whole value into
// encoded-words.
TEST(S3Metadata, AsciiStaysOthersBecomeEncodedWords) {
  EXPECT_EQ(encode_metadata_value("plain text, 100% ascii"), "plain text, 100% ascii");
  EXPECT_EQ(encode_metadata_value(""), "");
  EXPECT_EQ(encode_metadata_value("\xC3\xBC"), "=?UTF-8?B?w7w=?=");
  EXPECT_EQ(encode_metadata_value("a \xE2\x82\xAC"), "=?UTF-8?B?YSDigqw=?=");
  // 44 ASCII bytes and a three-byte character: the cut falls before it.
  const std::string long_value = std::string(44, 'a') + "\xE2\x82\xAC";
  // The frame takes 12 of the 75 characters RFC 2047 allows a word, leaving 60 for base64, or 45
  // bytes. The 44 letters fit, but the euro sign would end at byte 47, so it moves whole into a
  // second word.
  const std::string encoded = encode_metadata_value(long_value);
  ASSERT_TRUE(encoded.ends_with("?= =?UTF-8?B?4oKs?=")) << encoded;
  EXPECT_EQ(decode_metadata_value(encoded.substr(0, encoded.find(' '))), std::string(44, 'a'));
  for (std::size_t at = 0, end; at < encoded.size(); at = end + 1) {
    end = encoded.find(' ', at);
    if (end == std::string::npos) end = encoded.size();
    EXPECT_LE(end - at, 75u);
  }
  // Decoding drops the space between neighbouring encoded-words.
  EXPECT_EQ(decode_metadata_value(encoded), long_value);
}

struct DecodeCase {
  std::string sent;
  std::string read;
};

// A value is decoded just when all of it is valid encoded-words in UTF-8.
TEST(S3Metadata, OnlyWholeEncodedWordsAreDecoded) {
  const std::vector<DecodeCase> cases = {
      {"=?UTF-8?B?w7w=?=", "\xC3\xBC"},
      {"=?utf-8?b?w7w?=", "\xC3\xBC"},
      {"=?UTF-8?B?w7w=?= =?UTF-8?B?w58=?=", "\xC3\xBC\xC3\x9F"},
      {"=?UTF-8?Q?a_b=C3=BC?=", "a b\xC3\xBC"},
      {"=?UTF-8?B?w7w=?= and text", "=?UTF-8?B?w7w=?= and text"},
      {"text =?UTF-8?B?w7w=?=", "text =?UTF-8?B?w7w=?="},
      {"=?ISO-8859-1?Q?a?=", "=?ISO-8859-1?Q?a?="},
      {"=?UTF-8?B?/w==?=", "=?UTF-8?B?/w==?="},  // not UTF-8 inside
      {"=?UTF-8?B?not base64!?=", "=?UTF-8?B?not base64!?="},
      {"=?UTF-8?Q?bad=ZZ?=", "=?UTF-8?Q?bad=ZZ?="},
      {"plain", "plain"},
  };
  // What cannot be decoded comes back unchanged, never as an error.
  for (const auto& c : cases) EXPECT_EQ(decode_metadata_value(c.sent), c.read) << c.sent;
}

}  // namespace
}  // namespace velmorine::kvdb::s3
