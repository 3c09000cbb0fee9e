// The ids as path segments, the rounding of durations, the error texts.
#include <cloudflare_api/api.hpp>
#include <cloudflare_api/error.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace velmorine::cloudflare_api {
namespace {

TEST(CloudflareApi, IdsArePathSegments) {
  struct Case {
    std::string id, segment;  // or the reason
  };
  // The percent sign in an id is itself encoded, as %25, so it cannot be mistaken for the start of
  // an escape. Three dots pass because the refusal compares the whole id with "." and "..".
  const Case cases[] = {
      {"acc", "acc"},
      {"a/b?c#d%", "a%2Fb%3Fc%23d%25"},
      {"e f", "e%20f"},
      {".", "the account id may not be '.'"},
      {"..", "the account id may not be '..'"},
      {"...", "..."},
  };
  for (const auto& c : cases) {
    auto s = path_segment("account id", c.id);
    EXPECT_EQ(s ? *s : s.error(), c.segment) << c.id;
  }
}

TEST(CloudflareApi, RoundedMilliseconds) {
  struct Case {
    double ms;
    std::uint32_t want;
  };
  // 0.5 rounds away from zero to 1 while 2.49 drops to 2. 4294967294.6 reaches the limit by
  // rounding, 1e12 by being cut down to it.
  const Case cases[] = {
      {0.4, 0}, {0.5, 1}, {2.49, 2}, {-3, 0}, {std::nan(""), 0}, {1e12, 4294967295u}, {4294967294.6, 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(rounded_milliseconds(c.ms), c.want) << c.ms;
}

TEST(CloudflareApi, ErrorTexts) {
  EXPECT_EQ(CloudflareD1Error::url("the account id may not be '..'", "https://x/..").message(),
            "URL error: the account id may not be '..'\n'https://x/..'");
  EXPECT_EQ(CloudflareD1Error::response("No results").message(), "Response: No results");
  // The expected text comes from the helper that too_large itself calls, so this checks the prefix
  // and not the helper's wording.
  EXPECT_EQ(CloudflareD1Error::too_large(10).message(), "Result too large: " + http::too_many_reply_bytes_text(10));
  http::HttpFailure failure;
  failure.text = "refused";
  EXPECT_EQ(CloudflareD1Error::http(failure).message(), "HTTP: " + http::describe_http_error(failure));
}

}  // namespace
}  // namespace velmorine::cloudflare_api
