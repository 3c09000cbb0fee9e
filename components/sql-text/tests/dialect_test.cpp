#include <gtest/gtest.h>

#include <connection_config/read.hpp>
#include <sql_text/dialect.hpp>

namespace st = velmorine::sql_text;

namespace {
// The pages' `db` argument as the commands read it.
auto engine_kind_from_name(std::string_view name) {
  return velmorine::connection_config::db_kind_from_variant(name, nullptr);
}
}  // namespace

namespace {
// The SQL kinds pinned here; kinds added to the table since follow them.
constexpr std::size_t kPinnedKinds = 24;
}  // namespace

TEST(EngineKind, EveryNameSelectsItsPositionAndDialect) {
  struct Case { std::string_view name; int position; st::Dialect dialect; };
  const Case cases[] = {
      {"SQLite", 0, st::Dialect::SQLite},         {"SQLCipher", 1, st::Dialect::SQLite},
      {"PostgreSQL", 2, st::Dialect::PostgreSQL}, {"PGlite", 3, st::Dialect::PostgreSQL},
      {"CockroachDB", 4, st::Dialect::PostgreSQL}, {"QuestDB", 5, st::Dialect::PostgreSQL},
      {"MySQL", 6, st::Dialect::MySQL},           {"MariaDB", 7, st::Dialect::MySQL},
      {"Manticore Search", 8, st::Dialect::MySQL}, {"MSSQL", 9, st::Dialect::SqlServer},
      {"ClickHouse", 10, st::Dialect::ClickHouse}, {"chDB", 11, st::Dialect::ClickHouse},
      {"Databend", 12, st::Dialect::ClickHouse},  {"BigQuery", 13, st::Dialect::BigQuery},
      {"Trino", 14, st::Dialect::Ansi},           {"Presto", 15, st::Dialect::Ansi},
      {"Databricks", 16, st::Dialect::Databricks}, {"DuckDB", 17, st::Dialect::DuckDB},
      {"Turso", 18, st::Dialect::SQLite},         {"Rqlite", 19, st::Dialect::SQLite},
      {"Korvanta", 20, st::Dialect::SQLite},      {"Cloudflare D1", 21, st::Dialect::SQLite},
      {"Workers Analytics Engine", 22, st::Dialect::ClickHouse},
      {"R2 SQL", 23, st::Dialect::Ansi},
  };
  for (const auto& c : cases) {
    auto kind = engine_kind_from_name(c.name);
    ASSERT_TRUE(kind) << c.name;
    EXPECT_EQ(static_cast<int>(*kind), c.position) << c.name;
    EXPECT_EQ(st::dialect_of(*kind), c.dialect) << c.name;
    EXPECT_EQ(st::engine_kind_name(*kind), c.name);
  }
}

// Every SQL kind of the table of kinds, the pinned ones above and any added
// since, is found by its name at its position with its table's dialect.
TEST(EngineKind, EveryKindOfTheTableIsFound) {
  ASSERT_EQ(st::engine_kind_names().size(), st::kEngineKindCount);
  for (std::size_t i = 0; i < st::kEngineKindCount; ++i) {
    const auto& info = velmorine::connection_config::kinds[i];
    EXPECT_EQ(st::engine_kind_names()[i], info.name);
    auto kind = engine_kind_from_name(info.name);
    ASSERT_TRUE(kind) << info.name;
    EXPECT_EQ(static_cast<std::size_t>(*kind), i) << info.name;
    EXPECT_EQ(st::dialect_of(*kind), info.dialect) << info.name;
  }
}

TEST(EngineKind, OnlyExactNamesAreAccepted) {
  for (std::string_view name : {"postgresql", "Postgres", "PostgreSQL ", "LibSQL", "FastSQLite",
                                "Redis", "S3", "Cloudflare Workers KV", ""}) {
    auto kind = engine_kind_from_name(name);
    ASSERT_FALSE(kind) << name;
    EXPECT_EQ(kind.error().message().rfind("unknown variant `" + std::string(name) + "`", 0), 0u);
  }
}

// The message names every SQL kind of the table; less the kinds added since
// the pinned 24, it is the pinned text.
TEST(EngineKind, UnknownNameListsAllNamesInOrder) {
  auto kind = engine_kind_from_name("Redis");
  ASSERT_FALSE(kind);
  std::string message = kind.error().message();
  for (std::size_t i = kPinnedKinds; i < st::kEngineKindCount; ++i) {
    const std::string added = ", `" + std::string(st::engine_kind_names()[i]) + "`";
    auto at = message.find(added);
    ASSERT_NE(at, std::string::npos) << added;
    message.erase(at, added.size());
  }
  EXPECT_EQ(message,
            "unknown variant `Redis`, expected one of `SQLite`, `SQLCipher`, `PostgreSQL`, "
            "`PGlite`, `CockroachDB`, `QuestDB`, `MySQL`, `MariaDB`, `Manticore Search`, "
            "`MSSQL`, `ClickHouse`, `chDB`, `Databend`, `BigQuery`, `Trino`, `Presto`, "
            "`Databricks`, `DuckDB`, `Turso`, `Rqlite`, `Korvanta`, `Cloudflare D1`, "
            "`Workers Analytics Engine`, `R2 SQL`");
}
