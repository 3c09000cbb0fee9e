// Percent-encoding, form encoding and the reading of ill-formed UTF-8.
#include <url/form_urlencoded.hpp>
#include <url/percent_encode.hpp>

#include "utf8.hpp"

#include <gtest/gtest.h>

using namespace velmorine::url;

TEST(PercentEncode, SetsDifferWhereTheStandardSays) {
  const std::string printable = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  struct Case {
    EncodeSet set;
    std::string expected;
  } cases[] = {
      {EncodeSet::C0Control, printable},
      {EncodeSet::Fragment, "%20!%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~"},
      {EncodeSet::Query, "%20!%22%23$%&'()*+,-./:;%3C=%3E?@[\\]^_`{|}~"},
      {EncodeSet::SpecialQuery, "%20!%22%23$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~"},
      {EncodeSet::Path, "%20!%22%23$%&'()*+,-./:;%3C=%3E%3F@[\\]^_%60%7B|%7D~"},
      {EncodeSet::Userinfo, "%20!%22%23$%&'()*+,-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~"},
      {EncodeSet::Component, "%20!%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~"},
      {EncodeSet::FormUrlencoded,
       "%20%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D%7E"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(printable, c.set), c.expected);
  EXPECT_EQ(percent_encode(std::string("\0\x1f\x7f\xc3\xbc", 5), EncodeSet::C0Control), "%00%1F%7F%C3%BC");
}

TEST(PathSegment, OutsideTextStaysOneSegment) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain-id_1.2~x", "plain-id_1.2~x"}, {"a/b", "a%2Fb"},     {"..", "%2E%2E"},       {".", "%2E"},
      {"...", "..."},                       {"q?x#y", "q%3Fx%23y"}, {"100%", "100%25"},    {"p:q", "p%3Aq"},
      {"\xC3\xBC", "%C3%BC"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(path_segment(in), out) << in;
}

TEST(PercentDecode, OnlyCompleteEscapes) {
  EXPECT_EQ(percent_decode("%41%2"), "A%2");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("a%4g%%41"), "a%4g%A");
  EXPECT_EQ(percent_decode("%c3%BC%00"), std::string("\xc3\xbc\0", 3));
}

TEST(FormUrlencoded, SerializeAndParse) {
  EXPECT_EQ(form_urlencoded_serialize({{"a b", "c+d"}, {"\xc3\xbc", "*-._~!"}, {"", ""}}),
            "a+b=c%2Bd&%C3%BC=*-._%7E%21&=");
  EXPECT_EQ(form_urlencoded_serialize({}), "");
  QueryPairs parsed = form_urlencoded_parse("&a=b=c&&=&%e2%82&x+y=%2B+");
  QueryPairs expected = {{"a", "b=c"}, {"", ""}, {"\xef\xbf\xbd", ""}, {"x y", "+ "}};
  EXPECT_EQ(parsed, expected);
}

TEST(Utf8Lossy, OneReplacementPerMaximalSubpart) {
  using velmorine::url::detail::utf8_scalar_text;
  const std::string fffd = "\xef\xbf\xbd";
  EXPECT_EQ(utf8_scalar_text("a\xff" "b"), "a" + fffd + "b");
  EXPECT_EQ(utf8_scalar_text("\xe2\x82"), fffd);
  EXPECT_EQ(utf8_scalar_text("\xe2\x82" "a"), fffd + "a");
  EXPECT_EQ(utf8_scalar_text("\xed\xa0\x80"), fffd + fffd + fffd);  // a surrogate
  EXPECT_EQ(utf8_scalar_text("\xc0\xaf"), fffd + fffd);             // overlong
  EXPECT_EQ(utf8_scalar_text("\xf0\x90\x80"), fffd);
  EXPECT_EQ(utf8_scalar_text("\xf4\x90\x80\x80"), fffd + fffd + fffd + fffd);  // above U+10FFFF
  EXPECT_EQ(utf8_scalar_text("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}
