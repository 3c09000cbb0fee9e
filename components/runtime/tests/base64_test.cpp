#include <runtime/base64.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>

using velmorine::runtime::base64_decode;
using velmorine::runtime::base64_encode;

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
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
  for (const char* bad : {"Zg", "Zm8", "Zg="}) EXPECT_FALSE(base64_decode(bad, Base64Padding::Required)) << bad;
}

TEST(Base64, AcceptsUnpaddedText) {
  EXPECT_EQ(base64_decode("Zg"), "f");
  EXPECT_EQ(base64_decode("Zm8"), "fo");
  EXPECT_EQ(base64_decode("AP8A"), std::string("\0\xFF\0", 3));
}

TEST(Base64, RefusesEverythingButOneCanonicalEncoding) {
  for (const char* bad : {"Zg==Zm9v",  // data after the padding would be lost
                          "Z", "Zm9vY", "Zg=", "Zm8==", "Zg===", "Z===", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "Zm-_", "aGk=x", "aGk==="})
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
}
