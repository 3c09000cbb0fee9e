// D1's SQL road against the SQLite-backed API stand-in: the account id must
// arrive as one encoded path segment, and a failing transaction leaves
// nothing applied.
#include <engines/cloudflare_d1/cloudflare_d1.hpp>
#include <test_support/service_fake.hpp>
#include <test_support/sql_road.hpp>

namespace velmorine::engines::cloudflare_d1 {
namespace {

TEST(D1Road, RealSqlThroughTheSession) {
  const std::string base = test_support::start_service_fake("cloudflare", "Bearer cf", "acc%2F1%3Fx db-1");
  ASSERT_FALSE(base.empty());
  database::EngineRegistry registry;
  register_adapters(registry);
  connection_config::CloudflareD1Config record;
  record.account_id = "acc/1?x";
  record.database_id = "db-1";
  record.api_token = "cf";
  record.api_origin = base;
  auto config = connection_config::ConnectionConfig::of<connection_config::ConnectionKind::CloudflareD1>(record);
  auto tested = test_support::run_task(registry.test(config, {}));
  ASSERT_TRUE(tested) << tested.error().message();
  auto conn = test_support::run_task(registry.connect(config, {}));
  ASSERT_TRUE(conn);
  test_support::expect_sql_road(
      *conn, "Response: HTTP Status: 400 Bad Request, Code: 7500, Message: UNIQUE constraint failed: t.id: SQLITE_ERROR");
}

}  // namespace
}  // namespace velmorine::engines::cloudflare_d1
