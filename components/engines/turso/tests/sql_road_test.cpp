// Remote Turso's SQL road against the SQLite-backed pipeline stand-in.
#include <engines/turso/turso.hpp>
#include <test_support/service_fake.hpp>
#include <test_support/sql_road.hpp>

namespace velmorine::engines::turso {
namespace {

// Runs the adapter through the registry, as a caller would: register, test, connect, then the
// shared SQL checks.
TEST(TursoRoad, RealSqlThroughTheSession) {
  const std::string base = test_support::start_service_fake("turso", "Bearer tok");
  ASSERT_FALSE(base.empty());
  database::EngineRegistry registry;
  register_adapters(registry);
  connection_config::TursoConfig record;
  // The URL goes in with a leading blank and a trailing slash and blank, so both registry.test and
  // registry.connect below have to cope with an untidied address.
  record.database = connection_config::TursoRemoteDatabase{" " + base + "/ ", "tok"};
  auto config = connection_config::ConnectionConfig::of<connection_config::ConnectionKind::Turso>(record);
  auto tested = test_support::run_task(registry.test(config, {}));
  ASSERT_TRUE(tested) << tested.error().message();
  auto conn = test_support::run_task(registry.connect(config, {}));
  ASSERT_TRUE(conn);
  // The text is what a duplicate primary key has to produce, code name first and then SQLite's
  // message with table and column.
  test_support::expect_sql_road(*conn, "Code: SQLITE_CONSTRAINT_PRIMARYKEY, Message: UNIQUE constraint failed: t.id");
}

}  // namespace
}  // namespace velmorine::engines::turso
