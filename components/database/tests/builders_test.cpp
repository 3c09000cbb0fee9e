#include <database/builders.hpp>

#include <gtest/gtest.h>

using namespace velmorine::database;
namespace cc = velmorine::connection_config;

TEST(Builders, ClickHouseAndDatabendDefaults) {
  struct Case {
    bool databend;
    cc::HttpProtocol protocol;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string want_host, want_user;
    std::uint16_t want_port;
  };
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
  EXPECT_EQ(o.credentials, (std::pair<std::string, std::string>{"u", ""}));
  EXPECT_FALSE(rqlite_options(cc::RqliteConfig{}).credentials);
}

TEST(Builders, ManticoreReadOnlyPrefix) {
  cc::ManticoreSearchConfig r;
  r.readonly = true;
  auto m = manticore_options(r);
  EXPECT_EQ(m.initial, "SET ro = 1;");
  EXPECT_EQ(m.port, 9306);
  EXPECT_EQ(m.user, "");
  EXPECT_FALSE(m.password);
  EXPECT_FALSE(m.database);
  r.initial = "SET x = 1;";
  EXPECT_EQ(manticore_options(r).initial, "SET ro = 1; SET x = 1;");
  r.readonly = false;
  EXPECT_EQ(manticore_options(r).initial, "SET x = 1;");
  r.initial.reset();
  EXPECT_FALSE(manticore_options(r).initial);
}

TEST(Builders, MsSql) {
  cc::MsSqlConfig r;
  r.auth = cc::MsSqlIntegratedAuth{};
  r.readonly = true;
  r.initial = "SET NOCOUNT ON";
  auto [o, initial] = mssql_options(r);
  EXPECT_EQ(o.host, "localhost");
  EXPECT_FALSE(o.port);
  EXPECT_EQ(o.application_name, "Velmorine");
  EXPECT_TRUE(std::holds_alternative<cc::MsSqlIntegratedAuth>(o.auth));
  EXPECT_TRUE(o.readonly_intent);
  EXPECT_EQ(initial, "SET NOCOUNT ON");
}

TEST(Builders, JoinHostPort) {
  EXPECT_EQ(join_host_port("::1", 4567), "[::1]:4567");
  EXPECT_EQ(join_host_port("[::1]", 4567), "[::1]:4567");
  EXPECT_EQ(join_host_port("localhost", 4567), "localhost:4567");
  EXPECT_EQ(join_host_port("", 4567), ":4567");
}
