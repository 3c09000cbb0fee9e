// The HTTP engines' connection builders: their defaults.
#include <http/builders.hpp>

#include <gtest/gtest.h>

using namespace velmorine::http;
namespace cc = velmorine::connection_config;

// Only protocol, host and port are set on each config, so the user and database in the result come
// from the builder itself. The databend flag picks which of the two builders the row goes through.
TEST(Builders, ClickHouseAndDatabendDefaults) {
  struct Case {
    bool databend;
    cc::HttpProtocol protocol;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string want_host, want_user;
    std::uint16_t want_port;
  };
  // An absent port depends on engine and protocol, for example 8443 for ClickHouse over HTTPS but
  // 8000 for Databend over HTTP. An empty host becomes localhost.
  const Case cases[] = {
      {false, cc::HttpProtocol::Https, "", {}, "localhost", "default", 8443},
      {false, cc::HttpProtocol::Http, "", {}, "localhost", "default", 8123},
      {true, cc::HttpProtocol::Https, "", {}, "localhost", "root", 443},
      {true, cc::HttpProtocol::Http, "", {}, "localhost", "root", 8000},
      {false, cc::HttpProtocol::Http, " ", 0, " ", "default", 0},  // blanks and port 0 are kept
  };
  for (const auto& c : cases) {
    HttpSqlOptions o;
    if (c.databend) {
      cc::DatabendConfig r;
      r.protocol = c.protocol, r.host = c.host, r.port = c.port;
      o = databend_options(r);
    } else {
      cc::ClickHouseConfig r;
      r.protocol = c.protocol, r.host = c.host, r.port = c.port;
      o = clickhouse_options(r);
    }
    EXPECT_EQ(o.host, c.want_host);
    EXPECT_EQ(o.user, c.want_user);
    EXPECT_EQ(o.database, "default");
    EXPECT_EQ(o.port, c.want_port);
  }
}

TEST(Builders, Rqlite) {
  cc::RqliteConfig r;
  r.user = "u";
  auto o = rqlite_options(r);
  EXPECT_EQ(o.host, "localhost");
  EXPECT_EQ(o.port, 4001);
  // A user without a password still gives credentials, with an empty password. Without a user
  // there are none at all, as the next check shows.
  EXPECT_EQ(o.credentials, (std::pair<std::string, std::string>{"u", ""}));
  EXPECT_FALSE(rqlite_options(cc::RqliteConfig{}).credentials);
}

