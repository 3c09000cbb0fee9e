// The kinds' table and the lists derived from it.
#include <gtest/gtest.h>

#include <algorithm>

#include <connection_config/kinds.hpp>

#include "support/by_kind.hpp"

namespace cc = velmorine::connection_config;
using cc::ConnectionKind;

// Each row gives the port without and with HTTPS. Most kinds have the same port for both;
// ClickHouse has 8123 and 8443, Databend 8000 and 443. SQLite and S3 have no default port, which
// is an empty optional and not 0.
TEST(KindTable, DefaultPorts) {
  struct Case { ConnectionKind kind; std::optional<std::uint16_t> plain, https; };
  const Case cases[] = {
      {ConnectionKind::PostgreSQL, 5432, 5432},   {ConnectionKind::CockroachDB, 26257, 26257},
      {ConnectionKind::QuestDB, 8812, 8812},      {ConnectionKind::MySQL, 3306, 3306},
      {ConnectionKind::MariaDB, 3306, 3306},      {ConnectionKind::ManticoreSearch, 9306, 9306},
      {ConnectionKind::MSSQL, 1433, 1433},        {ConnectionKind::ClickHouse, 8123, 8443},
      {ConnectionKind::Databend, 8000, 443},      {ConnectionKind::Trino, 8080, 443},
      {ConnectionKind::Presto, 8080, 443},        {ConnectionKind::Databricks, 80, 443},
      {ConnectionKind::Rqlite, 4001, 4001},       {ConnectionKind::Korvanta, 4567, 4567},
      {ConnectionKind::Redis, 6379, 6379},        {ConnectionKind::SQLite, std::nullopt, std::nullopt},
      {ConnectionKind::S3, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Called without its second argument, default_port gives the plain port.
    EXPECT_EQ(cc::default_port(c.kind), c.plain) << cc::display_name(c.kind);
    EXPECT_EQ(cc::default_port(c.kind, true), c.https) << cc::display_name(c.kind);
  }
}

// The known kinds' names keep their pinned order; every kind of the table
// is listed with its alias, once each.
TEST(KindTable, AcceptedNamesListEachAliasBeforeItsName) {
  // Gathers the accepted names in table order, so that one comparison pins both the names and
  // their order.
  std::string listed;
  for (const auto& accepted : cc::accepted_connection_kind_names) {
    // Names outside the known list are passed over, so a kind added to the table does not disturb
    // the pinned string. The counts below still cover it.
    if (!conncfg_test::is_known_name(accepted.name)) continue;
    if (!listed.empty()) listed += ',';
    listed += accepted.name;
  }
  // Counts each kind's name, plus its alias where it has one. Turso with its alias LibSQL adds
  // two, a kind without an alias adds one.
  std::size_t names = 0;
  for (const auto& info : cc::kinds) {
    for (std::string_view name : {info.name, info.alias}) {
      if (name.empty()) continue;
      ++names;
      // The entry must match in both name and kind, so an alias that is listed but leads to the
      // wrong kind fails here.
      EXPECT_EQ(std::count_if(cc::accepted_connection_kind_names.begin(), cc::accepted_connection_kind_names.end(),
                              [&](const auto& accepted) { return accepted.name == name && accepted.kind == info.kind; }),
                1)
          << name;
    }
  }
  // Each expected name was found exactly once above, so equal sizes mean that the accepted list
  // holds nothing else.
  EXPECT_EQ(cc::accepted_connection_kind_names.size(), names);
  EXPECT_EQ(listed,
            "SQLite,SQLCipher,PostgreSQL,PGlite,CockroachDB,QuestDB,MySQL,MariaDB,Manticore Search,MSSQL,"
            "ClickHouse,chDB,Databend,BigQuery,Trino,Presto,Databricks,DuckDB,LibSQL,Turso,FastSQLite,Rqlite,"
            "Korvanta,Cloudflare D1,Workers Analytics Engine,R2 SQL,Cloudflare Workers KV,Redis,S3");
  // An alias leads to the kind whose row carries it, so the result is a kind that is displayed
  // under another name.
  EXPECT_EQ(cc::find_connection_kind("LibSQL"), ConnectionKind::Turso);
  EXPECT_EQ(cc::find_connection_kind("FastSQLite"), ConnectionKind::Rqlite);
}

TEST(KindTable, FamiliesAndLiteralStyles) {
  // The first 24 known kinds are the SQL ones.
  for (std::size_t i = 0; i < conncfg_test::known_kinds.size(); ++i)
    EXPECT_EQ(cc::kind_info(conncfg_test::known_kinds[i]).family == cc::KindFamily::Sql, i < 24) << i;
  // Kinds outside the SQL family have no SQL engine kind; the lookup gives an empty optional,
  // which tests as false.
  EXPECT_FALSE(cc::sql_engine_kind(ConnectionKind::CloudflareKv));
  EXPECT_FALSE(cc::sql_engine_kind(ConnectionKind::Redis));
  EXPECT_EQ(cc::sql_engine_kind(ConnectionKind::R2Sql), cc::SqlEngineKind::R2Sql);
  // Collects the known SQL kinds whose literals use backslash escapes. Moving a kind to or from
  // that style changes the joined string, and the failure then shows both lists.
  std::string backslash;
  for (const auto& k : cc::kinds)
    if (conncfg_test::is_known(k.kind) && k.family == cc::KindFamily::Sql &&
        k.literal == cc::LiteralStyle::BackslashEscapes) {
      if (!backslash.empty()) backslash += ',';
      backslash += k.name;
    }
  EXPECT_EQ(backslash, "MySQL,MariaDB,Manticore Search,ClickHouse,chDB,Databend,BigQuery,Databricks");
}

// The kinds of each shared wire, and only network kinds speak one.
TEST(KindTable, WireFamilies) {
  const struct {
    cc::Wire wire;
    std::string kinds;
  } cases[] = {
      {cc::Wire::Postgres, "PostgreSQL,CockroachDB,QuestDB"},
      {cc::Wire::MySql, "MySQL,MariaDB,Manticore Search"},
      {cc::Wire::Presto, "Trino,Presto"},
      {cc::Wire::Redis, "Redis"},
  };
  for (const auto& c : cases) {
    std::string listed;
    // The comma goes before every name but the first, and the result must equal the case's list
    // exactly, so an extra kind fails as well as a missing one.
    for (const auto& k : cc::kinds)
      if (conncfg_test::is_known(k.kind) && k.wire == c.wire) listed += (listed.empty() ? "" : ",") + std::string(k.name);
    EXPECT_EQ(listed, c.kinds);
  }
  // This check covers the whole table and not just the known kinds: a row with a wire other than
  // Own must not be file based.
  for (const auto& k : cc::kinds)
    EXPECT_FALSE(k.wire != cc::Wire::Own && k.file_based) << k.name;
}
