// rqlite's SQL road against the SQLite-backed stand-in, credentials checked.
#include <engines/rqlite/rqlite.hpp>
#include <test_support/service_fake.hpp>
#include <test_support/sql_road.hpp>

namespace velmorine::engines::rqlite {
namespace {

// Goes through the registry as a caller would: a connection test first, then a connection handed
// to the shared checks with rqlite's own wording for a duplicate key.
TEST(RqliteRoad, RealSqlThroughTheSession) {
  const std::string base = test_support::start_service_fake("rqlite", "Basic dTpwQHNz");  // u:p@ss
  // The port is cut out of this text below, so an empty one has to stop the test here.
  ASSERT_FALSE(base.empty());
  database::EngineRegistry registry;
  register_adapters(registry);
  connection_config::RqliteConfig record;
  record.host = "127.0.0.1";
  // Takes what follows the last colon, so an earlier one does not matter.
  record.port = static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
  record.user = "u";
  record.password = "p@ss";
  auto config = connection_config::ConnectionConfig::of<connection_config::ConnectionKind::Rqlite>(record);
  auto version = test_support::run_task(registry.test(config, {}));
  ASSERT_TRUE(version) << version.error().message();
  // Compares the start only, leaving SQLite's exact version open.
  EXPECT_EQ(version->value_or("").rfind("rqlite: v8.36.0, SQLite: v", 0), 0u);
  auto conn = test_support::run_task(registry.connect(config, {}));
  ASSERT_TRUE(conn);
  test_support::expect_sql_road(*conn, "Response: UNIQUE constraint failed: t.id");
}

}  // namespace
}  // namespace velmorine::engines::rqlite
