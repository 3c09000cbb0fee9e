// The engine joins the registry for Presto and Trino, and Trino speaks the
// Trino dialect: its connect sends nothing, its failures are the client's.
#include <engines/presto/presto.hpp>

#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::presto {
namespace {

using connection_config::ConnectionConfig;
using connection_config::ConnectionKind;

TEST(TrinoEngine, RegistersTheTrinoKindBesidePresto) {
  database::EngineRegistry registry;
  register_adapters(registry);
  EXPECT_NE(registry.find(ConnectionKind::Trino), nullptr);
  EXPECT_NE(registry.find(ConnectionKind::Presto), nullptr);
  EXPECT_NE(registry.find(ConnectionKind::Presto), registry.find(ConnectionKind::Trino));

  runtime::Runtime rt(1, 1);
  connection_config::TrinoConfig record;
  record.user = "bad\nuser";
  auto refused = runtime::block_on(rt.executor(),
                                   registry.connect(ConnectionConfig::of<ConnectionKind::Trino>(record), {}));
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error().message(), "Invalid header value: bad\nuser");

  record.user = "alice";
  auto conn = runtime::block_on(rt.executor(), registry.connect(ConnectionConfig::of<ConnectionKind::Trino>(record), {}));
  ASSERT_TRUE(conn && *conn);
  EXPECT_EQ((*conn)->sql->kind(), ConnectionKind::Trino);
}

}  // namespace
}  // namespace velmorine::engines::presto
