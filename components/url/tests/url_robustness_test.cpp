// URLs are outside input: every prefix of a busy URL, long runs of the
// characters that steer the parser, and large inputs parse or fail cleanly
// and in time. Run under the sanitizers this also checks every read.
#include <url/url.hpp>
#include <url/url_commands.hpp>

#include <gtest/gtest.h>

#include <chrono>

using namespace velmorine::url;

TEST(UrlRobustness, EveryPrefixAndSuffixParsesOrFails) {
  const std::vector<std::string> urls = {
      "http://u:p@[1:2::3:1.2.3.4]:8080/a/../b/%2e/c?q=%ff+x&y#f\xc3\xbc",
      "file://C|/x/../..\\y?z#w", "x://a@b:c@[::]/\xf0\x9f\x98\x80?\xe2\x82#",
      "https://xn--bcher-kva.B\xc3\xbc" "cher.0x7f.1:00443/%2e%2E/", "foo:/.//p\t\n?%zz#%",
  };
  for (const auto& url : urls) {
    for (std::size_t n = 0; n <= url.size(); ++n) {
      for (std::string_view part : {std::string_view(url).substr(0, n), std::string_view(url).substr(n)}) {
        auto parsed = Url::parse(part);
        if (parsed) {
          // What the serializer writes parses back to the same URL.
          auto again = Url::parse(parsed->href());
          ASSERT_TRUE(again) << part;
          EXPECT_EQ(again->href(), parsed->href()) << part;
        }
      }
    }
  }
}

TEST(UrlRobustness, LargeInputsStayLinear) {
  auto start = std::chrono::steady_clock::now();
  const std::size_t n = 200000;
  EXPECT_TRUE(Url::parse("http://h:" + std::string(n, '0') + "80/"));
  EXPECT_FALSE(Url::parse("http://h:" + std::string(n, '9') + "/"));
  EXPECT_FALSE(Url::parse("http://" + std::string(n, '%') + "/"));
  EXPECT_FALSE(Url::parse("http://[" + std::string(n, ':') + "]/"));
  EXPECT_FALSE(Url::parse("http://" + std::string(n, '[') + "/"));
  EXPECT_TRUE(Url::parse("x://h/" + std::string(3 * n, '.') + "/x"));
  std::string dots;
  for (std::size_t i = 0; i < n / 3; ++i) dots += "../";
  auto up = Url::parse("x://h/" + dots);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->path(), "/");
  std::string at_signs(n, '@');
  EXPECT_FALSE(Url::parse("http://" + at_signs));
  auto users = Url::parse("x://" + at_signs + "h/");
  ASSERT_TRUE(users);
  EXPECT_EQ(users->host()->serialized, "h");

  std::string query = "x:?";
  for (std::size_t i = 0; i < n / 4; ++i) query += "k" + std::to_string(i % 1000) + "=v&";
  auto decoded = decode_url({query});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->query.size(), 1000u);
  EXPECT_EQ(decoded->query.front().second, "v");

  // No DNS length limits in URLs, but ICU's Punycode stops at 1000 code
  // points a label: longer ones fail cleanly instead.
  auto idn = Url::parse("http://\xc3\xbc" + std::string(900, 'a') + ".com/");
  ASSERT_TRUE(idn);
  EXPECT_EQ(idn->host()->serialized.size(), 900u + 13u);
  auto too_long = Url::parse("http://\xc3\xbc" + std::string(n, 'a') + ".com/");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, UrlErrorKind::IdnaError);

  UrlOption big{"x", std::string(n, 'h'), std::string(n, '@'), std::string(n, ':'), 1, std::string(n, '/'), {}};
  for (std::size_t i = 0; i < 1000; ++i) big.query.emplace_back(std::to_string(i), std::string(100, ' '));
  auto text = encode_url({big});
  ASSERT_TRUE(text);
  EXPECT_GT(text->size(), 4 * n);

  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
}
