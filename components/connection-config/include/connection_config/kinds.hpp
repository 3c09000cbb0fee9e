// The 27 connection kinds in one table: each kind's display name, the name
// its descriptions use, an accepted second name, whether it is an SQL engine
// or a key-value store, the SQL dialect its statements are read in, how its
// string literals are quoted and its default ports. Every other list of
// kinds (the records' variant, the JSON tags, the statement helpers' `db`
// names, the dialects, the literal styles) is derived from this table, so a
// kind is added in one row and the enumerator it names.
#pragma once

#include <algorithm>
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

enum class KindFamily : std::uint8_t { Sql, KeyValue };

// The nine dialects the lexer and the statement recogniser know.
enum class Dialect : std::uint8_t {
  SQLite,
  PostgreSQL,
  MySQL,
  SqlServer,
  ClickHouse,
  BigQuery,
  Ansi,
  Databricks,
  DuckDB,
};

// Standard SQL ends a literal only at a single quote; the engines that also
// read a backslash as an escape inside literals need it doubled too.
enum class LiteralStyle : std::uint8_t { Standard, BackslashEscapes };

struct KindInfo {
  ConnectionKind kind;
  std::string_view name;     // the display name and JSON tag; the writer always uses it
  std::string_view variant;  // the name inside descriptions ("ConnectionConfig::ManticoreSearch")
  std::string_view alias;    // a second name a reader accepts; empty for none
  KindFamily family;
  Dialect dialect;        // meaningful for the SQL kinds only
  LiteralStyle literal;   // meaningful for the SQL kinds only
  std::uint16_t port;        // the default port; 0 for none
  std::uint16_t https_port;  // the default port over "https" where the protocol decides; 0 for `port`
};

namespace kind_rows {
using K = ConnectionKind;
using D = Dialect;
constexpr auto Sql = KindFamily::Sql;
constexpr auto KeyValue = KindFamily::KeyValue;
constexpr auto Std = LiteralStyle::Standard;
constexpr auto Bs = LiteralStyle::BackslashEscapes;
}  // namespace kind_rows

// In enumerator order, the SQL kinds first.
inline constexpr auto kinds = [] {
  using namespace kind_rows;
  return std::array<KindInfo, 27>{{
      {K::SQLite, "SQLite", "SQLite", "", Sql, D::SQLite, Std, 0, 0},
      {K::SQLCipher, "SQLCipher", "SQLCipher", "", Sql, D::SQLite, Std, 0, 0},
      {K::PostgreSQL, "PostgreSQL", "PostgreSQL", "", Sql, D::PostgreSQL, Std, 5432, 0},
      {K::PGlite, "PGlite", "PGlite", "", Sql, D::PostgreSQL, Std, 0, 0},
      {K::CockroachDB, "CockroachDB", "CockroachDB", "", Sql, D::PostgreSQL, Std, 26257, 0},
      {K::QuestDB, "QuestDB", "QuestDB", "", Sql, D::PostgreSQL, Std, 8812, 0},
      {K::MySQL, "MySQL", "MySQL", "", Sql, D::MySQL, Bs, 3306, 0},
      {K::MariaDB, "MariaDB", "MariaDB", "", Sql, D::MySQL, Bs, 3306, 0},
      {K::ManticoreSearch, "Manticore Search", "ManticoreSearch", "", Sql, D::MySQL, Bs, 9306, 0},
      {K::MSSQL, "MSSQL", "MSSQL", "", Sql, D::SqlServer, Std, 1433, 0},
      {K::ClickHouse, "ClickHouse", "ClickHouse", "", Sql, D::ClickHouse, Bs, 8123, 8443},
      {K::ChDB, "chDB", "ChDB", "", Sql, D::ClickHouse, Bs, 0, 0},
      {K::Databend, "Databend", "Databend", "", Sql, D::ClickHouse, Bs, 8000, 443},
      {K::BigQuery, "BigQuery", "BigQuery", "", Sql, D::BigQuery, Bs, 0, 0},
      {K::Trino, "Trino", "Trino", "", Sql, D::Ansi, Std, 8080, 443},
      {K::Presto, "Presto", "Presto", "", Sql, D::Ansi, Std, 8080, 443},
      {K::Databricks, "Databricks", "Databricks", "", Sql, D::Databricks, Bs, 80, 443},
      {K::DuckDB, "DuckDB", "DuckDB", "", Sql, D::DuckDB, Std, 0, 0},
      {K::Turso, "Turso", "Turso", "LibSQL", Sql, D::SQLite, Std, 0, 0},
      {K::Rqlite, "Rqlite", "Rqlite", "FastSQLite", Sql, D::SQLite, Std, 4001, 0},
      {K::Korvanta, "Korvanta", "Korvanta", "", Sql, D::SQLite, Std, 4567, 0},
      {K::CloudflareD1, "Cloudflare D1", "CloudflareD1", "", Sql, D::SQLite, Std, 0, 0},
      {K::WorkersAnalyticsEngine, "Workers Analytics Engine", "WorkersAnalyticsEngine", "", Sql, D::ClickHouse, Std,
       0, 0},
      {K::R2Sql, "R2 SQL", "R2Sql", "", Sql, D::Ansi, Std, 0, 0},
      {K::CloudflareKv, "Cloudflare Workers KV", "CloudflareKv", "", KeyValue, D::Ansi, Std, 0, 0},
      {K::Redis, "Redis", "Redis", "", KeyValue, D::Ansi, Std, 6379, 0},
      {K::S3, "S3", "S3", "", KeyValue, D::Ansi, Std, 0, 0},
  }};
}();

inline constexpr std::size_t connection_kind_count = kinds.size();

inline constexpr std::size_t sql_engine_kind_count = static_cast<std::size_t>(
    std::count_if(kinds.begin(), kinds.end(), [](const KindInfo& k) { return k.family == KindFamily::Sql; }));

namespace detail {
constexpr bool kinds_in_order() {
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (static_cast<std::size_t>(kinds[i].kind) != i) return false;
    if ((i < sql_engine_kind_count) != (kinds[i].family == KindFamily::Sql)) return false;
  }
  return static_cast<std::size_t>(ConnectionKind::S3) + 1 == kinds.size();
}
}  // namespace detail
static_assert(detail::kinds_in_order(), "one row per kind, in enumerator order, the SQL kinds first");

constexpr const KindInfo& kind_info(ConnectionKind kind) { return kinds[static_cast<std::size_t>(kind)]; }

// The SQL engine kinds that the statement helpers name: the SQL rows of the
// table, at the same positions. Each enumerator takes its connection kind's
// value by name, so the two can never drift apart.
enum class SqlEngineKind : std::uint8_t {
#define VELMORINE_SQL_KIND(K) K = static_cast<std::uint8_t>(ConnectionKind::K)
  VELMORINE_SQL_KIND(SQLite),
  VELMORINE_SQL_KIND(SQLCipher),
  VELMORINE_SQL_KIND(PostgreSQL),
  VELMORINE_SQL_KIND(PGlite),
  VELMORINE_SQL_KIND(CockroachDB),
  VELMORINE_SQL_KIND(QuestDB),
  VELMORINE_SQL_KIND(MySQL),
  VELMORINE_SQL_KIND(MariaDB),
  VELMORINE_SQL_KIND(ManticoreSearch),
  VELMORINE_SQL_KIND(MSSQL),
  VELMORINE_SQL_KIND(ClickHouse),
  VELMORINE_SQL_KIND(ChDB),
  VELMORINE_SQL_KIND(Databend),
  VELMORINE_SQL_KIND(BigQuery),
  VELMORINE_SQL_KIND(Trino),
  VELMORINE_SQL_KIND(Presto),
  VELMORINE_SQL_KIND(Databricks),
  VELMORINE_SQL_KIND(DuckDB),
  VELMORINE_SQL_KIND(Turso),
  VELMORINE_SQL_KIND(Rqlite),
  VELMORINE_SQL_KIND(Korvanta),
  VELMORINE_SQL_KIND(CloudflareD1),
  VELMORINE_SQL_KIND(WorkersAnalyticsEngine),
  VELMORINE_SQL_KIND(R2Sql),
#undef VELMORINE_SQL_KIND
};
static_assert(static_cast<std::size_t>(SqlEngineKind::R2Sql) + 1 == sql_engine_kind_count);

constexpr const KindInfo& kind_info(SqlEngineKind kind) { return kinds[static_cast<std::size_t>(kind)]; }

// Display names in kind order.
inline constexpr auto connection_kind_names = [] {
  std::array<std::string_view, connection_kind_count> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kinds[i].name;
  return out;
}();

constexpr std::string_view display_name(ConnectionKind kind) { return kind_info(kind).name; }
constexpr std::string_view display_name(SqlEngineKind kind) { return kind_info(kind).name; }

// The names a reader accepts for a kind, in the order its unknown-variant
// error lists them: one kind's names in byte order (each alias here sorts
// just before the name it stands for).
struct AcceptedKindName {
  std::string_view name;
  ConnectionKind kind;
};
inline constexpr auto accepted_connection_kind_names = [] {
  constexpr std::size_t alias_count = static_cast<std::size_t>(
      std::count_if(kinds.begin(), kinds.end(), [](const KindInfo& k) { return !k.alias.empty(); }));
  std::array<AcceptedKindName, kinds.size() + alias_count> out{};
  std::size_t n = 0;
  for (const auto& k : kinds) {
    if (!k.alias.empty() && k.alias < k.name) out[n++] = {k.alias, k.kind};
    out[n++] = {k.name, k.kind};
    if (!k.alias.empty() && !(k.alias < k.name)) out[n++] = {k.alias, k.kind};
  }
  return out;
}();

// The SQL engine of a connection kind; none for the key-value stores.
constexpr std::optional<SqlEngineKind> sql_engine_kind(ConnectionKind kind) {
  if (kind_info(kind).family != KindFamily::Sql) return std::nullopt;
  return static_cast<SqlEngineKind>(kind);
}

// The port a kind connects to when its record gives none; `https` picks the
// TLS port of the kinds whose protocol decides. None for kinds without one.
constexpr std::optional<std::uint16_t> default_port(ConnectionKind kind, bool https = false) {
  const auto& info = kind_info(kind);
  if (https && info.https_port != 0) return info.https_port;
  if (info.port == 0) return std::nullopt;
  return info.port;
}

// Exact, byte-for-byte lookups without error text; the reading entry points
// with the system's error texts are in read.hpp.
std::optional<ConnectionKind> find_connection_kind(std::string_view name);
std::optional<SqlEngineKind> find_sql_engine_kind(std::string_view name);

}  // namespace velmorine::connection_config
