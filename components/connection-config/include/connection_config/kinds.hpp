// The 27 connection kinds and their display names, and the 24 SQL engine
// kinds that the statement helpers name. A kind's position is its index in
// both lists; SqlEngineKind shares positions 0 to 23 with ConnectionKind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmorine::connection_config {

enum class ConnectionKind : std::uint8_t {
  SQLite,
  SQLCipher,
  PostgreSQL,
  PGlite,
  CockroachDB,
  QuestDB,
  MySQL,
  MariaDB,
  ManticoreSearch,
  MSSQL,
  ClickHouse,
  ChDB,
  Databend,
  BigQuery,
  Trino,
  Presto,
  Databricks,
  DuckDB,
  Turso,
  Rqlite,
  Korvanta,
  CloudflareD1,
  WorkersAnalyticsEngine,
  R2Sql,
  CloudflareKv,
  Redis,
  S3,
};

inline constexpr std::size_t connection_kind_count = 27;

enum class SqlEngineKind : std::uint8_t {
  SQLite,
  SQLCipher,
  PostgreSQL,
  PGlite,
  CockroachDB,
  QuestDB,
  MySQL,
  MariaDB,
  ManticoreSearch,
  MSSQL,
  ClickHouse,
  ChDB,
  Databend,
  BigQuery,
  Trino,
  Presto,
  Databricks,
  DuckDB,
  Turso,
  Rqlite,
  Korvanta,
  CloudflareD1,
  WorkersAnalyticsEngine,
  R2Sql,
};

inline constexpr std::size_t sql_engine_kind_count = 24;

// Display names in kind order; the writer always uses these, never an alias.
inline constexpr std::array<std::string_view, connection_kind_count> connection_kind_names = {
    "SQLite",        "SQLCipher",  "PostgreSQL",
    "PGlite",        "CockroachDB", "QuestDB",
    "MySQL",         "MariaDB",    "Manticore Search",
    "MSSQL",         "ClickHouse", "chDB",
    "Databend",      "BigQuery",   "Trino",
    "Presto",        "Databricks", "DuckDB",
    "Turso",         "Rqlite",     "Korvanta",
    "Cloudflare D1", "Workers Analytics Engine", "R2 SQL",
    "Cloudflare Workers KV", "Redis", "S3",
};

// The names a reader accepts for a kind, in the order its unknown-variant
// error lists them: each alias stands just before the name it stands for.
struct AcceptedKindName {
  std::string_view name;
  ConnectionKind kind;
};
extern const std::array<AcceptedKindName, 29> accepted_connection_kind_names;

constexpr std::string_view display_name(ConnectionKind kind) {
  return connection_kind_names[static_cast<std::size_t>(kind)];
}
constexpr std::string_view display_name(SqlEngineKind kind) {
  return connection_kind_names[static_cast<std::size_t>(kind)];
}

// The SQL engine of a connection kind; none for the three key-value stores.
constexpr std::optional<SqlEngineKind> sql_engine_kind(ConnectionKind kind) {
  auto index = static_cast<std::size_t>(kind);
  if (index >= sql_engine_kind_count) return std::nullopt;
  return static_cast<SqlEngineKind>(index);
}

// Exact, byte-for-byte lookups without error text; the reading entry points
// with the system's error texts are in read.hpp.
std::optional<ConnectionKind> find_connection_kind(std::string_view name);
std::optional<SqlEngineKind> find_sql_engine_kind(std::string_view name);

}  // namespace velmorine::connection_config
