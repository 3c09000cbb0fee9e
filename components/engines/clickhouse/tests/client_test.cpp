// Building the client: base URL, header checks, the database rule, session
// ids, and the elapsed time of the summary header.
#include "support/run.hpp"

#include <engines/clickhouse/query.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::clickhouse {
namespace {

using connection_config::HttpProtocol;

// Fills in user and database because these tests call clickhouse_connect directly, without the
// defaults of clickhouse_options. The password stays empty.
ClickHouseOptions options(std::string host, HttpProtocol protocol, std::uint16_t port) {
  ClickHouseOptions o;
  o.host = std::move(host);
  o.protocol = protocol;
  o.port = port;
  o.user = "default";
  o.database = "default";
  return o;
}

// An IPv6 host gives the same URL with or without its brackets. A port that is the scheme's own,
// 443 for https, disappears from the URL, while 8443 stays.
TEST(ClickHouseClient, BaseUrls) {
  struct Case {
    std::string host;
    HttpProtocol protocol;
    std::uint16_t port;
    std::string href;
  };
  const std::vector<Case> cases = {
      {"::1", HttpProtocol::Http, 8123, "http://[::1]:8123/"},
      {"[::1]", HttpProtocol::Http, 8123, "http://[::1]:8123/"},
      {"10.0.0.5", HttpProtocol::Https, 8443, "https://10.0.0.5:8443/"},
      {"10.0.0.5", HttpProtocol::Https, 443, "https://10.0.0.5/"},
  };
  for (const auto& c : cases) {
    auto client = clickhouse_connect(options(c.host, c.protocol, c.port));
    ASSERT_TRUE(client) << c.host;
    EXPECT_EQ(client->base_url.href(), c.href);
  }
}

TEST(ClickHouseClient, RefusalsInTheirOrder) {
  auto bad_host = options("a b", HttpProtocol::Http, 8123);
  // Host and user are both bad here, and the URL error must win, which fixes the order of the
  // checks.
  bad_host.user = "x\ny";
  auto e = clickhouse_connect(bad_host);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, ClickHouseError::Kind::Url);
  EXPECT_TRUE(e.error().message().starts_with("URL error: "));

  auto bad_user = options("h", HttpProtocol::Http, 8123);
  bad_user.user = "x\ny";
  EXPECT_EQ(clickhouse_connect(bad_user).error().message(), "Invalid Header Value");
  auto bad_key = options("h", HttpProtocol::Http, 8123);
  // The DEL character is refused in a header value, whereas the tab and the non-ASCII bytes of the
  // next user name are accepted and sent unchanged.
  bad_key.password = "p\x7F";
  EXPECT_EQ(clickhouse_connect(bad_key).error().message(), "Invalid Header Value");

  auto unicode = options("h", HttpProtocol::Http, 8123);
  unicode.user = "jos\xC3\xA9\tx";
  auto ok = clickhouse_connect(unicode);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok->default_headers.first("X-ClickHouse-User"), "jos\xC3\xA9\tx");
  // An empty password still sends its header, with an empty value.
  EXPECT_EQ(*ok->default_headers.first("X-ClickHouse-Key"), "");
  EXPECT_EQ(*ok->default_headers.first("X-ClickHouse-Format"), "JSONCompact");
}

TEST(ClickHouseClient, DatabaseRuleAndSessions) {
  auto blank = options("h", HttpProtocol::Http, 8123);
  // A name of nothing but blanks counts as no database, while " sales " below keeps its spaces.
  blank.database = " \t\xE3\x80\x80";
  EXPECT_FALSE(clickhouse_connect(blank)->database);
  auto padded = options("h", HttpProtocol::Http, 8123);
  padded.database = " sales ";
  auto a = clickhouse_connect(padded), b = clickhouse_connect(padded);
  EXPECT_EQ(a->database, " sales ");
  EXPECT_EQ(a->session_id.size(), 36u);
  // In the 36-character text form of a UUID, index 14 is the version digit, so this expects a
  // random, version 4 id.
  EXPECT_EQ(a->session_id[14], '4');
  EXPECT_NE(a->session_id, b->session_id);
  // A clone shares the session of its source instead of opening one.
  EXPECT_EQ(clone_clickhouse_client(*a).session_id, a->session_id);
  // No statement has succeeded yet, so the URL carries the database and no session_check. Form
  // encoding turns each space of the name into a plus sign.
  EXPECT_EQ(statement_url(*a), "http://h:8123/?session_id=" + a->session_id + "&session_timeout=600&database=+sales+&output_format_json_quote_denormals=1");
}

// Nanoseconds given as a JSON string become milliseconds, with halves rounded up: 1500000 gives 2,
// 2500000 gives 3 and 1499999 gives 1. Values too large, "inf" included, stop at 4294967295.
// Negative values, nan, a bare JSON number and malformed text give 0.
TEST(ClickHouseClient, ElapsedFromTheSummary) {
  struct Case {
    std::string value;
    std::uint32_t ms;
  };
  const std::vector<Case> cases = {
      {R"({"elapsed_ns":"1500000"})", 2},  {R"({"elapsed_ns":"1499999"})", 1},
      {R"({"elapsed_ns":"2500000"})", 3},  {R"({"elapsed_ns":"0"})", 0},
      {R"({"elapsed_ns":1500000})", 0},    {R"({"elapsed_ns":"-5000000"})", 0},
      {R"({"elapsed_ns":"1e30"})", 4294967295u}, {R"({"elapsed_ns":"12ms"})", 0},
      {R"({"read_rows":"1","elapsed_ns":"3000000"}   )", 3}, {R"({"elapsed_ns":"3000000"}x)", 0},
      {R"(["3000000"])", 0},               {R"({"elapsed_ns":"inf"})", 4294967295u},
      {R"({"elapsed_ns":"nan"})", 0},
  };
  for (const auto& c : cases) {
    http::HeaderMap h{{"X-ClickHouse-Summary", c.value}};
    EXPECT_EQ(read_elapsed_ms(h), c.ms) << c.value;
  }
  EXPECT_EQ(read_elapsed_ms(http::HeaderMap{}), 0u);
}

}  // namespace
}  // namespace velmorine::engines::clickhouse
