/*
 * Checks how connection settings become engine options: the start-up SQL, the values used for
 * settings left out, and how host and port are joined.
 */
#include <database/builders.hpp>

#include <gtest/gtest.h>

using namespace velmorine::database;
namespace cc = velmorine::connection_config;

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
  // The read-only statement comes first, and one space joins the two.
  EXPECT_EQ(manticore_options(r).initial, "SET ro = 1; SET x = 1;");
  r.readonly = false;
  EXPECT_EQ(manticore_options(r).initial, "SET x = 1;");
  // With neither read-only nor SQL of its own, `initial` is unset rather than empty.
  r.initial.reset();
  EXPECT_FALSE(manticore_options(r).initial);
}

TEST(Builders, MsSql) {
  cc::MsSqlConfig r;
  r.auth = cc::MsSqlIntegratedAuth{};
  r.readonly = true;
  r.initial = "SET NOCOUNT ON";
  // The start-up SQL comes back beside the options; read-only sets `readonly_intent` and adds no
  // statement to it.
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
  // A host already in brackets does not get a second pair.
  EXPECT_EQ(join_host_port("[::1]", 4567), "[::1]:4567");
  EXPECT_EQ(join_host_port("localhost", 4567), "localhost:4567");
  EXPECT_EQ(join_host_port("", 4567), ":4567");
}
