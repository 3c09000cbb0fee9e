// How a failure of the HTTP client is described.
#include <http/client.hpp>
#include <http/error.hpp>

#include <gtest/gtest.h>

using namespace velmorine::http;

// The expected texts fix the order of choice: the last entry of the cause chain is quoted, and the
// failure's own message only when the chain is empty and there is no status. A timeout flag
// anywhere in the chain outranks a connect flag, as the second row shows, and an absent URL is
// left out.
TEST(HttpError, Description) {
  // These sit on and above the 200-character cut: 200 stay whole, while 250 become 200 and three
  // dots.
  const std::string c200(200, 'a'), c250(250, 'b');
  struct Case {
    HttpFailure failure;
    std::string text;
  };
  const Case cases[] = {
      {{HttpFailureClass::Request, "error sending request", {{"outer"}, {"connection refused", false, true}}, {}, "http://h/x"},
       "kind=connect, cause=connection refused, url=http://h/x"},
      {{HttpFailureClass::Request, "r", {{"outer", false, true}, {"deep", true, false}}, {}, {}},
       "kind=timeout, cause=deep"},
      {{HttpFailureClass::Status, "status", {}, 404, "u"}, "kind=status, cause=404 Not Found, url=u"},
      {{HttpFailureClass::Status, "status", {}, 599, {}}, "kind=status, cause=599 <unknown status code>"},
      {{HttpFailureClass::Decode, "bad json", {}, {}, {}}, "kind=decode, cause=bad json"},
      {{HttpFailureClass::Other, "x", {{c200}}, {}, {}}, "kind=unknown, cause=" + c200},
      {{HttpFailureClass::Body, "x", {{c250}}, {}, {}}, "kind=body, cause=" + std::string(200, 'b') + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_http_error(c.failure), c.text);
}

// Success and redirect statuses give no failure, while 404 and 503 do.
TEST(HttpError, StatusFailureOnlyForErrorStatuses) {
  Response ok{.status = 204, .url = "http://h/"};
  EXPECT_FALSE(status_failure(ok));
  Response redirect{.status = 302, .url = "http://h/"};
  EXPECT_FALSE(status_failure(redirect));
  Response missing{.status = 404, .url = "http://h/x"};
  auto failed = status_failure(missing);
  ASSERT_TRUE(failed);
  EXPECT_EQ(describe_http_error(*failed), "kind=status, cause=404 Not Found, url=http://h/x");
  Response broken{.status = 503, .url = "u"};
  EXPECT_EQ(describe_http_error(*status_failure(broken)), "kind=status, cause=503 Service Unavailable, url=u");
}
