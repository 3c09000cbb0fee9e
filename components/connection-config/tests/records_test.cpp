/*
 * Checks the records without reading any JSON: a configuration takes its kind from the `of` call
 * that built it, and names are turned into kinds by exact lookup.
 */
#include <gtest/gtest.h>

#include <connection_config/connection_config.hpp>

namespace cc = velmorine::connection_config;
using cc::ConnectionKind;

// CockroachDB and PostgreSQL share PostgresConfig, so the kind cannot be told from the options
// type. Equal options under different kinds must still compare unequal, and asking for another
// options type gives a null pointer.
TEST(Records, KindFollowsVariantIndex) {
  auto config = cc::ConnectionConfig::of<ConnectionKind::CockroachDB>(cc::PostgresConfig{});
  EXPECT_EQ(config.kind(), ConnectionKind::CockroachDB);
  EXPECT_EQ(config.type_name(), "CockroachDB");
  ASSERT_NE(config.options_if<cc::PostgresConfig>(), nullptr);
  EXPECT_EQ(config.options_if<cc::MySqlConfig>(), nullptr);
  EXPECT_NE(config, cc::ConnectionConfig::of<ConnectionKind::PostgreSQL>(cc::PostgresConfig{}));
}

TEST(Records, KindNameLookupIsExactWithAliases) {
  EXPECT_EQ(cc::find_connection_kind("LibSQL"), ConnectionKind::Turso);
  EXPECT_EQ(cc::find_connection_kind("FastSQLite"), ConnectionKind::Rqlite);
  EXPECT_EQ(cc::find_connection_kind("Manticore Search"), ConnectionKind::ManticoreSearch);
  EXPECT_EQ(cc::find_connection_kind("sqlite"), std::nullopt);
  // The SQL lookup takes no aliases, although LibSQL is accepted above.
  EXPECT_EQ(cc::find_sql_engine_kind("LibSQL"), std::nullopt);
  EXPECT_EQ(cc::find_sql_engine_kind("Redis"), std::nullopt);
  EXPECT_EQ(cc::find_sql_engine_kind("R2 SQL"), cc::SqlEngineKind::R2Sql);
  // Ties the order of the names to the enumerators' numbers.
  for (std::size_t i = 0; i < cc::connection_kind_count; ++i)
    EXPECT_EQ(cc::find_connection_kind(cc::connection_kind_names[i]), ConnectionKind(i));
}
