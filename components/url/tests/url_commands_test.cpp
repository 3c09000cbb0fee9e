// encode_url and decode_url as the connection manager uses them.
#include <url/url_commands.hpp>

#include <gtest/gtest.h>

using namespace velmorine::url;

namespace {

UrlOption option(std::string scheme, std::optional<std::string> host, std::string username,
                 std::optional<std::string> password, std::optional<std::uint16_t> port, std::string path,
                 QueryPairs query = {}) {
  return UrlOption{std::move(scheme), std::move(host),  std::move(username), std::move(password),
                   port,              std::move(path), std::move(query)};
}

std::string encoded(const UrlOption& o) {
  auto r = encode_url({o});
  return r ? *r : "error: " + std::string(r.error().message());
}

}  // namespace

TEST(EncodeUrl, BuildsFromParts) {
  struct Case {
    UrlOption option;
    std::string expected;
  } cases[] = {
      {option("postgresql", "dbhost", "u", "p:w", 5432, "mydb"), "postgresql://u:p%3Aw@dbhost:5432/mydb"},
      // No host: user name, password and port are not applied; names sorted.
      {option("sqlite", std::nullopt, "x", "secret", 1, "/data/a.db", {{"name", "A B"}, {"mode", "r"}}),
       "sqlite:/data/a.db?mode=r&name=A+B"},
      {option("MySQL", "localhost", "", std::nullopt, std::nullopt, ""), "mysql://localhost"},
      {option("pg\tsql:", "h", "", std::nullopt, std::nullopt, ""), "pgsql://h"},
      {option("redis", "::1", "", std::nullopt, 6379, ""), "redis://[::1]:6379"},
      {option("redis", "1:0:0:2:0:0:0:3", "", std::nullopt, std::nullopt, ""), "redis://[1:0:0:2::3]"},
      {option("redis", "::ffff:1.2.3.4", "", std::nullopt, std::nullopt, ""), "redis://[::ffff:102:304]"},
      {option("redis", "10.0.0.7", "", std::nullopt, std::nullopt, ""), "redis://10.0.0.7"},
      {option("redis", "[::1]", "", std::nullopt, std::nullopt, ""), "redis://[::1]"},
      {option("postgresql", "dbhost:5432", "", std::nullopt, std::nullopt, ""), "postgresql://dbhost"},
      {option("postgresql", "DbHost", "", std::nullopt, std::nullopt, ""), "postgresql://DbHost"},
      {option("postgresql", "m\xc3\xbcnchen", "", std::nullopt, std::nullopt, ""), "postgresql://m%C3%BCnchen"},
      {option("postgresql", "h", "u", "", std::nullopt, ""), "postgresql://u@h"},
      {option("postgresql", "h", "", "pw", std::nullopt, ""), "postgresql://:pw@h"},
      {option("postgresql", "h", "a b@c", "^|/", std::nullopt, ""), "postgresql://a%20b%40c:%5E%7C%2F@h"},
      {option("postgresql", "dbhost", "", std::nullopt, std::nullopt, "mydb"), "postgresql://dbhost/mydb"},
      {option("postgresql", "dbhost", "", std::nullopt, 5432, ""), "postgresql://dbhost:5432"},
      {option("postgresql", "dbhost", "", std::nullopt, 0, "/"), "postgresql://dbhost:0/"},
      {option("x", "h", "", std::nullopt, std::nullopt, "a b/../c?d#e"), "x://h/c%3Fd%23e"},
      {option("x", "h", "", std::nullopt, std::nullopt, "a^`{}"), "x://h/a^%60%7B%7D"},
      {option("d1", std::nullopt, "", std::nullopt, std::nullopt, "db-id", {{"token", "t&k=1"}}),
       "d1:/db-id?token=t%26k%3D1"},
      // Without "/." a hostless path starting with "//" would read back as a host.
      {option("sqlite", std::nullopt, "", std::nullopt, std::nullopt, "//srv/a.db"), "sqlite:/.//srv/a.db"},
      {option("bigquery", std::nullopt, "", std::nullopt, std::nullopt, "", {{"project_id", "p"}}),
       "bigquery:?project_id=p"},
      // Byte order, not UTF-16 order: U+E000 sorts before U+1F600.
      {option("s3", std::nullopt, "", std::nullopt, std::nullopt, "",
              {{"\xf0\x9f\x98\x80", "1"}, {"\xee\x80\x80", "2"}, {"b", "3"}, {"B", "4"}, {"*-._~", "~"}}),
       "s3:?*-._%7E=%7E&B=4&b=3&%EE%80%80=2&%F0%9F%98%80=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.option), c.expected);
}

TEST(EncodeUrl, RefusesWithTheStepsText) {
  struct Case {
    UrlOption option;
    std::string_view error;
  } cases[] = {
      {option("wss", "h", "", std::nullopt, std::nullopt, ""), "Invalid URL Scheme"},
      {option("http", "h", "", std::nullopt, std::nullopt, ""), "Invalid URL Scheme"},
      {option("file", "h", "", std::nullopt, std::nullopt, ""), "Invalid URL Scheme"},
      {option("1db", "h", "", std::nullopt, std::nullopt, ""), "Invalid URL Scheme"},
      {option("", "h", "", std::nullopt, std::nullopt, ""), "Invalid URL Scheme"},
      {option("a:b", "h", "", std::nullopt, std::nullopt, ""), "Invalid URL Scheme"},
      {option(":", "h", "", std::nullopt, std::nullopt, ""), "Invalid URL Scheme"},
      {option("a b", "h", "", std::nullopt, std::nullopt, ""), "Invalid URL Scheme"},
      {option("pg", "a b", "", std::nullopt, std::nullopt, ""), "invalid domain character"},
      {option("pg", ":5432", "", std::nullopt, std::nullopt, ""), "invalid domain character"},
      {option("pg", "a/b", "", std::nullopt, std::nullopt, ""), "invalid domain character"},
      {option("pg", "a\tb", "", std::nullopt, std::nullopt, ""), "invalid domain character"},
      {option("pg", "[::1", "", std::nullopt, std::nullopt, ""), "invalid IPv6 address"},
      {option("pg", "[1::2::3]", "", std::nullopt, std::nullopt, ""), "invalid IPv6 address"},
      {option("pg", "[]", "", std::nullopt, std::nullopt, ""), "invalid IPv6 address"},
      {option("pg", "", "", std::nullopt, std::nullopt, ""), "Invalid URL Username"},
      {option("pg", "", "u", "p", 1, ""), "Invalid URL Username"},
  };
  for (const auto& c : cases) {
    auto r = encode_url({c.option});
    ASSERT_FALSE(r) << c.option.scheme << " " << c.option.host.value_or("(null)") << " gave " << *r;
    EXPECT_EQ(r.error().message(), c.error) << c.option.scheme << " " << c.option.host.value_or("(null)");
  }
}

TEST(DecodeUrl, TakesUrlsApart) {
  auto pg = decode_url({"postgresql://dbhost:5432/mydb?sslmode=require&a=1&a=2#frag"});
  ASSERT_TRUE(pg);
  EXPECT_EQ(*pg, option("postgresql", "dbhost", "", std::nullopt, 5432, "/mydb", {{"sslmode", "require"}, {"a", "2"}}));

  auto creds = decode_url({"postgresql://u:p%3Aw@dbhost/mydb"});
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->username, "u");
  EXPECT_EQ(creds->password, "p%3Aw");

  auto sqlite = decode_url({"sqlite:/data/a.db?name=A+B"});
  ASSERT_TRUE(sqlite);
  EXPECT_EQ(*sqlite, option("sqlite", std::nullopt, "", std::nullopt, std::nullopt, "/data/a.db", {{"name", "A B"}}));

  auto ws = decode_url({"ws://dbhost:80/"});
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->port, std::nullopt);
  auto pg80 = decode_url({"postgresql://dbhost:80/"});
  ASSERT_TRUE(pg80);
  EXPECT_EQ(pg80->port, 80);

  auto bare = decode_url({"Redis://[0:0::1]?"});
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, option("redis", "[::1]", "", std::nullopt, std::nullopt, ""));

  auto empty_host = decode_url({"x:///p"});
  ASSERT_TRUE(empty_host);
  EXPECT_EQ(empty_host->host, "");
  EXPECT_EQ(empty_host->path, "/p");

  auto special = decode_url({"HTTP://B\xc3\xbc" "cher.Example:8080/a%2fb/../c?q"});
  ASSERT_TRUE(special);
  EXPECT_EQ(*special, option("http", "xn--bcher-kva.example", "", std::nullopt, 8080, "/c", {{"q", ""}}));

  auto opaque = decode_url({"mailto:someone@example.com"});
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->host, std::nullopt);
  EXPECT_EQ(opaque->path, "someone@example.com");
}

TEST(DecodeUrl, QueryFormDecoding) {
  auto r = decode_url({"x:?a=1&&b&=c&d=%zz&e=%FF&f=+%2B&a=3&g=%C3%BC"});
  ASSERT_TRUE(r);
  QueryPairs expected = {{"a", "3"}, {"b", ""}, {"", "c"}, {"d", "%zz"}, {"e", "\xef\xbf\xbd"}, {"f", " +"},
                         {"g", "\xc3\xbc"}};
  EXPECT_EQ(r->query, expected);
}

TEST(DecodeUrl, ParserErrorTexts) {
  struct Case {
    std::string url;
    std::string_view error;
  } cases[] = {
      {"not a url", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"//host/path", "relative URL without a base"},
      {"1db://h/", "relative URL without a base"},
      {"postgresql://dbhost:99999/", "invalid port number"},
      {"postgresql://dbhost:5x/", "invalid port number"},
      {"http://u@/", "empty host"},
      {"http://:80/", "empty host"},
      {"x://:80/", "empty host"},
      {"http:///", "empty host"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://0x100000000/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"x://[1::2::3]/", "invalid IPv6 address"},
      {"http://a b/", "invalid domain character"},
      {"http://%zz/", "invalid domain character"},
      {"x://a<b/", "invalid domain character"},
      {"http://xn--/", "invalid international domain name"},
      {"http://\xc2\xad/", "invalid international domain name"},
  };
  for (const auto& c : cases) {
    auto r = decode_url({c.url});
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error().message(), c.error) << c.url;
  }
}

TEST(UrlCommands, RoundTrip) {
  // What encode_url writes, decode_url reads back into the same parts (with
  // the user information as written, percent-encoded).
  auto o = option("postgresql", "dbhost", "me", "s3cret", 5433, "/mydb", {{"mode", "r"}, {"name", "A B & C"}});
  auto text = encode_url({o});
  ASSERT_TRUE(text);
  auto back = decode_url({*text});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, o);
}
