// The ClickHouse record's defaults.
#include "options.hpp"

#include <gtest/gtest.h>

using namespace velmorine::engines::clickhouse;
namespace cc = velmorine::connection_config;

TEST(ClickHouseOptions, Defaults) {
  // The port is optional so that an absent one, which takes the default, stays distinct from an
  // explicit 0.
  struct Case {
    cc::HttpProtocol protocol;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string want_host;
    std::uint16_t want_port;
  };
  // The default port depends on the protocol: 8443 for Https, 8123 for Http.
  const Case cases[] = {
      {cc::HttpProtocol::Https, "", {}, "localhost", 8443},
      {cc::HttpProtocol::Http, "", {}, "localhost", 8123},
      {cc::HttpProtocol::Http, " ", 0, " ", 0},  // blanks and port 0 are kept
  };
  for (const auto& c : cases) {
    cc::ClickHouseConfig r;
    // User and database are left unset, so both must come out as "default" in each case.
    r.protocol = c.protocol, r.host = c.host, r.port = c.port;
    auto o = clickhouse_options(r);
    EXPECT_EQ(o.host, c.want_host);
    EXPECT_EQ(o.user, "default");
    EXPECT_EQ(o.database, "default");
    EXPECT_EQ(o.port, c.want_port);
  }
}
