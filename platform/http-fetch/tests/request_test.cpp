// Requests and their responses through the registered page operations,
// against the in-process server.
#include "support/page_client.hpp"
#include "support/test_server.hpp"
#include <runtime/ascii_case.hpp>
#include <runtime/hex.hpp>

#include <gtest/gtest.h>

namespace velmorine::http_fetch::testing {
namespace {

using nlohmann::json;

// Undecodable hex becomes a visible marker instead of an exception, so a malformed account shows
// its own text in the failed comparison.
std::string unhex(const std::string& hex) { return velmorine::runtime::hex_decode(hex).value_or("<not hex: " + hex + ">"); }

// The value the server received for a header, or nullopt.
std::optional<std::string> received(const json& account, const std::string& name) {
  // Names are compared without regard to ASCII case and the first match wins. An empty header
  // gives "" and a missing one nullopt, which lets the tests tell the two apart.
  for (const auto& pair : account["headers_hex"])
    if (velmorine::runtime::ascii_iequals(pair[0].get<std::string>(), name)) return unhex(pair[1].get<std::string>());
  return std::nullopt;
}

// gtest builds a new fixture for each test, so open_requests() counts just that test's requests.
// Members are destroyed in reverse order: page lets go of its engine before the server stops, so
// keep server declared first.
class RequestTest : public ::testing::Test {
 protected:
  TestServer server;
  PageClient page{std::make_shared<Engine>()};
};

TEST_F(RequestTest, GetSendsHeadersAndDeliversTheResponse) {
  auto args = get(server.url("/echo"));
  // json::array is needed here: a bare brace list of pairs that each start with a string would
  // turn into a JSON object, not a list of [name, value] pairs.
  args["headers"] = json::array({{"X-Test", "yes"}, {"X-Latin", "caf\xC3\xA9"}, {"X-Empty", ""}});
  auto head = page.fetch_and_send(args);
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  EXPECT_EQ(head.value["status"], 200);
  EXPECT_EQ(head.value["statusText"], "OK");
  EXPECT_EQ(head.value["url"], server.url("/echo"));
  EXPECT_EQ(header_values(head.value, "content-type"), std::vector<std::string>{"application/json"});
  // The server answers with the single byte E9, and the page receives it as the UTF-8 pair C3 A9.
  // The account below shows the opposite direction: the C3 A9 given in the arguments reaches the
  // server as E9.
  EXPECT_EQ(header_values(head.value, "x-latin"), std::vector<std::string>{"caf\xC3\xA9"});
  // Repeated response headers stay separate entries in the order they were sent; they are not
  // joined into "one, two".
  EXPECT_EQ(header_values(head.value, "x-twice"), (std::vector<std::string>{"one", "two"}));

  // Reading up to the end flag also drops the request, which the check for zero open requests at
  // the end of this test relies on.
  auto account = json::parse(page.read_all(head.value["rid"].get<Rid>()));
  EXPECT_EQ(account["method"], "GET");
  EXPECT_EQ(received(account, "x-test"), "yes");
  EXPECT_EQ(received(account, "x-latin"), "caf\xE9");
  EXPECT_EQ(received(account, "x-empty"), "");
  // No form content type, no 100-continue, no cookies: only what a browser would send.
  EXPECT_EQ(received(account, "content-type"), std::nullopt);
  EXPECT_EQ(received(account, "expect"), std::nullopt);
  EXPECT_EQ(received(account, "cookie"), std::nullopt);
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

TEST_F(RequestTest, MethodsCarryTheirBodyUnchanged) {
  // The length is given because the text holds a NUL, where a plain C string would stop: 7
  // characters of JSON, then 00 and FF, make 9 bytes. The base64 text below encodes the same 9
  // bytes in 12 characters.
  const std::string bytes("{\"a\":1}\0\xFF", 9);
  const std::string base64 = "eyJhIjoxfQD/";
  // The method is what the page asks for and sent is what the server must see: lower-case "post"
  // has to arrive as "POST". A body of nullopt is passed as JSON null and must arrive as an empty
  // body.
  struct Case {
    const char* method;
    const char* sent;
    std::optional<std::string> body;
    std::string received;
  } cases[] = {
      {"post", "POST", base64, bytes},
      {"PUT", "PUT", base64, bytes},
      {"PATCH", "PATCH", base64, bytes},
      {"DELETE", "DELETE", base64, bytes},
      {"POST", "POST", std::nullopt, ""},
      {"OPTIONS", "OPTIONS", std::nullopt, ""},
  };
  // The cases share one engine and one server, and each /echo answer sets a session cookie. From
  // the second case on, a client that kept cookies would therefore be caught by the cookie check.
  for (const auto& c : cases) {
    json args = {{"method", c.method},
                 {"url", server.url("/echo")},
                 {"headers", json::array({{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}})},
                 {"body", c.body ? json(*c.body) : json(nullptr)}};
    auto head = page.fetch_and_send(args);
    ASSERT_EQ(head.kind, Outcome::Kind::json) << c.method << head.value.dump();
    auto account = json::parse(page.read_all(head.value["rid"].get<Rid>()));
    EXPECT_EQ(account["method"], c.sent);
    EXPECT_EQ(unhex(account["body_hex"].get<std::string>()), c.received) << c.method;
    EXPECT_EQ(received(account, "content-type"), "application/json") << c.method;
    EXPECT_EQ(received(account, "authorization"), "Bearer k") << c.method;
    EXPECT_EQ(received(account, "cookie"), std::nullopt) << c.method;  // nothing kept from earlier answers
  }
}

TEST_F(RequestTest, EncodedBodiesArriveDecodedAsInABrowser) {
  auto head = page.fetch_and_send(get(server.url("/gzip")));
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  // The server sends the 34 gzip bytes whatever the request accepts; the page must get the 14
  // characters they unpack to.
  EXPECT_EQ(page.read_all(head.value["rid"].get<Rid>()), "hello, decoded");
}

TEST_F(RequestTest, RedirectsAreFollowedAndTheFinalUrlReported) {
  // The server counts down: /redirect/3 leads to 2, 1 and then 0, which answers 200. The page sees
  // just that last answer, with its URL in place of the requested one.
  auto head = page.fetch_and_send(get(server.url("/redirect/3")));
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  EXPECT_EQ(head.value["status"], 200);
  EXPECT_EQ(head.value["url"], server.url("/redirect/0"));
  EXPECT_EQ(page.read_all(head.value["rid"].get<Rid>()), "landed");
}

TEST_F(RequestTest, RedirectLimits) {
  auto manual = get(server.url("/redirect/1"));
  // Zero means "do not follow" and is no error: the 302 itself comes back as the response, with
  // its own Location header and body.
  manual["maxRedirections"] = 0;
  auto head = page.fetch_and_send(manual);
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  EXPECT_EQ(head.value["status"], 302);
  EXPECT_EQ(header_values(head.value, "location"), std::vector<std::string>{"/redirect/0"});
  EXPECT_EQ(page.read_all(head.value["rid"].get<Rid>()), "moved");

  auto limited = get(server.url("/redirect/3"));
  // Reaching /redirect/0 from here takes three hops, so a limit of two is exceeded on the third.
  // Unlike a limit of zero, this fails the send, and the failed request no longer counts as open.
  limited["maxRedirections"] = 2;
  auto refused = page.fetch_and_send(limited);
  EXPECT_EQ(refused.kind, Outcome::Kind::error);
  EXPECT_NE(refused.error_text().find("Maximum (2) redirects followed"), std::string::npos) << refused.error_text();
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

// A credential the page sends stays with the origin it named: a redirection
// elsewhere is handed back as the response, unfollowed; the same redirection
// without one, or one within the origin, is followed as before.
TEST_F(RequestTest, CredentialsNeverFollowARedirectionToAnotherOrigin) {
  TestServer other;
  const std::string away = "/away/" + std::to_string(other.port());
  // A status of 307 with the first server's own URL means that the redirection was handed back;
  // 200 with the final URL means that it was followed. The last two cases guard against a client
  // that stops at each redirection as soon as any header, or any credential, is present.
  struct Case {
    std::string name;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"x-api-key elsewhere", away, {{"x-api-key", "sk-secret"}}, 307, server.url(away)},
      {"x-goog-api-key elsewhere", away, {{"X-Goog-Api-Key", "g-secret"}}, 307, server.url(away)},
      {"bearer token elsewhere", away, {{"Authorization", "Bearer t"}}, 307, server.url(away)},
      {"no credential elsewhere", away, {{"X-Test", "plain"}}, 200, other.url("/echo")},
      {"x-api-key within the origin", "/redirect/2", {{"x-api-key", "sk-secret"}}, 200, server.url("/redirect/0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = get(server.url(c.path));
    json headers = json::array();
    for (const auto& [n, v] : c.headers) headers.push_back({n, v});
    args["headers"] = headers;
    auto head = page.fetch_and_send(args);
    ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
    EXPECT_EQ(head.value["status"], c.status);
    EXPECT_EQ(head.value["url"], c.url);
    const std::string body = page.read_all(head.value["rid"].get<Rid>());
    if (c.status == 307) {
      // The page still learns where the answer pointed, since the Location header is passed on
      // unchanged.
      EXPECT_EQ(header_values(head.value, "location"), std::vector<std::string>{other.url("/echo")});
      EXPECT_EQ(body.find("secret"), std::string::npos);
    } else if (c.url == other.url("/echo")) {
      // The echo comes from the second server, so finding X-Test there shows that ordinary headers
      // do travel along with a followed redirection.
      EXPECT_EQ(received(json::parse(body), "x-test"), "plain");
    }
  }
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

TEST_F(RequestTest, ErrorStatusesAreResponses) {
  auto head = page.fetch_and_send(get(server.url("/teapot")));
  ASSERT_EQ(head.kind, Outcome::Kind::json) << head.value.dump();
  EXPECT_EQ(head.value["status"], 418);
  EXPECT_EQ(head.value["statusText"], "I'm a teapot");
  EXPECT_EQ(page.read_all(head.value["rid"].get<Rid>()), "short and stout");

  // A 204 answer and the answer to HEAD carry no body. GET asks for /no-content and HEAD for
  // /echo, and in both cases the first read must already bring the end flag with no data, hence
  // exactly one read.
  for (const char* method : {"GET", "HEAD"}) {
    auto args = get(server.url(std::string(method) == "GET" ? "/no-content" : "/echo"));
    args["method"] = method;
    auto empty = page.fetch_and_send(args);
    ASSERT_EQ(empty.kind, Outcome::Kind::json) << empty.value.dump();
    int reads = 0;
    EXPECT_EQ(page.read_all(empty.value["rid"].get<Rid>(), &reads), "") << method;
    EXPECT_EQ(reads, 1) << method;
  }
}

TEST_F(RequestTest, ConnectionRefusedRejectsTheSendWithLibcurlsText) {
  // The port was just given up, so nothing listens there. Creating the request still succeeds, as
  // no connection is tried until the send, and it is the send that reports libcurl's message.
  auto refused = page.fetch_and_send(get("http://127.0.0.1:" + std::to_string(closed_port()) + "/"));
  ASSERT_EQ(refused.kind, Outcome::Kind::error);
  EXPECT_NE(refused.error_text().find("Failed to connect to 127.0.0.1 port"), std::string::npos)
      << refused.error_text();
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

TEST_F(RequestTest, RequestsOutsideTheScopeOrMalformedAreRefused) {
  // The operation is called directly because the refusal must come from http_fetch itself, before
  // there is anything to send. The error_text() of a reply that is no error is "", so an accepted
  // URL fails the comparison too.
  for (std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", "app://localhost/x",
                          "127.0.0.1:80/", "http:/only-one-slash"}) {
    auto r = page.call("http_fetch", get(url));
    EXPECT_EQ(r.error_text(), "url not allowed on the configured scope: " + url);
  }
  struct Case {
    json args;
    std::string text;
  } cases[] = {
      {{{"method", "TRACE"}, {"url", server.url("/")}}, "unsupported HTTP method: TRACE"},
      {{{"method", "GET\r\nX: y"}, {"url", server.url("/")}}, "unsupported HTTP method: GET\r\nX: y"},
      {{{"method", "GET"}, {"url", "http://"}}, "invalid URL: http://"},
      {{{"method", "GET"}, {"url", server.url("/")}, {"headers", json::array({json::array({"Bad Name", "v"})})}},
       "invalid HTTP header name: Bad Name"},
      {{{"method", "GET"}, {"url", server.url("/")}, {"headers", json::array({json::array({"X-A", "v\r\nX-Injected: 1"})})}},
       "invalid value of HTTP header X-A"},
      {{{"method", "GET"}, {"url", server.url("/")}, {"headers", json::array({json::array({"X-A", "\xE2\x82\xAC"})})}},
       "invalid value of HTTP header X-A"},
      {{{"method", "GET"}, {"url", server.url("/")}, {"body", "aGk="}}, "a GET request cannot have a body"},
      {{{"method", "POST"}, {"url", server.url("/")}, {"body", "not base64!"}},
       "the request body is not valid base64 text"},
      {{{"method", "GET"}}, "command shell:http_fetch missing required key url"},
      {{{"method", "GET"}, {"url", server.url("/")}, {"headers", {"X-A"}}},
       "invalid args for command shell:http_fetch: headers must be a list of [name, value] pairs"},
      {{{"method", "GET"}, {"url", server.url("/")}, {"connectTimeout", -1}},
       "invalid args for command shell:http_fetch: connectTimeout must be a non-negative number"},
  };
  for (const auto& c : cases) EXPECT_EQ(page.call("http_fetch", c.args).error_text(), c.text) << c.args.dump();
  // A refused http_fetch must leave no request behind, otherwise bad calls would use up the limit
  // on open requests.
  EXPECT_EQ(page.engine().open_requests(), 0u);
}

TEST_F(RequestTest, UnknownResourceIds) {
  // The four operations must answer alike to an id that does not exist, a missing id and an id of
  // the wrong type; the string "1" is not converted to a number.
  for (std::string op : {"http_fetch_send", "http_fetch_read_body", "http_fetch_cancel", "http_fetch_cancel_body"}) {
    EXPECT_EQ(page.call(op, {{"rid", 999}}).error_text(), "unknown HTTP request resource id: 999") << op;
    EXPECT_EQ(page.call(op, json::object()).error_text(), "command shell:" + op + " missing required key rid");
    EXPECT_EQ(page.call(op, {{"rid", "1"}}).error_text(),
              "invalid args for command shell:" + op + ": rid must be a resource id");
  }
  // One request is taken through its whole life: reading before the send is refused, a second send
  // is refused, and once the body has been read to its end the id is unknown, just like one that
  // never existed.
  Rid rid = page.create(get(server.url("/echo")));
  EXPECT_EQ(page.call("http_fetch_read_body", {{"rid", rid}}).error_text(),
            "HTTP request " + std::to_string(rid) + " has no response yet");
  ASSERT_TRUE(page.call("http_fetch_send", {{"rid", rid}}).ok());
  EXPECT_EQ(page.call("http_fetch_send", {{"rid", rid}}).error_text(),
            "HTTP request " + std::to_string(rid) + " was already sent");
  page.read_all(rid);
  EXPECT_EQ(page.call("http_fetch_read_body", {{"rid", rid}}).error_text(),
            "unknown HTTP request resource id: " + std::to_string(rid));
}

}  // namespace
}  // namespace velmorine::http_fetch::testing
