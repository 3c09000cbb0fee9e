// The rqlite record's defaults.
#include "options.hpp"

#include <gtest/gtest.h>

using namespace velmorine::engines::rqlite;
namespace cc = velmorine::connection_config;

// With only a user set, host and port take their defaults and the password becomes empty; an empty
// record gives no credentials.
TEST(RqliteOptions, Defaults) {
  cc::RqliteConfig r;
  r.user = "u";
  auto o = rqlite_options(r);
  EXPECT_EQ(o.host, "localhost");
  EXPECT_EQ(o.port, 4001);
  EXPECT_EQ(o.credentials, (std::pair<std::string, std::string>{"u", ""}));
  EXPECT_FALSE(rqlite_options(cc::RqliteConfig{}).credentials);
}
