#include <sql_text/dialect.hpp>

#include <array>

namespace velmorine::sql_text {
namespace {

constexpr std::array<std::string_view, kEngineKindCount> kNames = {
    "SQLite",     "SQLCipher",  "PostgreSQL",   "PGlite",        "CockroachDB",
    "QuestDB",    "MySQL",      "MariaDB",      "Manticore Search", "MSSQL",
    "ClickHouse", "chDB",       "Databend",     "BigQuery",      "Trino",
    "Presto",     "Databricks", "DuckDB",       "Turso",         "Rqlite",
    "Korvanta",   "Cloudflare D1", "Workers Analytics Engine", "R2 SQL",
};

constexpr std::array<Dialect, kEngineKindCount> kDialects = {
    Dialect::SQLite,     Dialect::SQLite,     Dialect::PostgreSQL, Dialect::PostgreSQL,
    Dialect::PostgreSQL, Dialect::PostgreSQL, Dialect::MySQL,      Dialect::MySQL,
    Dialect::MySQL,      Dialect::SqlServer,  Dialect::ClickHouse, Dialect::ClickHouse,
    Dialect::ClickHouse, Dialect::BigQuery,   Dialect::Ansi,       Dialect::Ansi,
    Dialect::Databricks, Dialect::DuckDB,     Dialect::SQLite,     Dialect::SQLite,
    Dialect::SQLite,     Dialect::SQLite,     Dialect::ClickHouse, Dialect::Ansi,
};

}  // namespace

std::span<const std::string_view, kEngineKindCount> engine_kind_names() { return kNames; }

std::string_view engine_kind_name(SqlEngineKind kind) {
  return kNames[static_cast<std::size_t>(kind)];
}

Dialect dialect_of(SqlEngineKind kind) { return kDialects[static_cast<std::size_t>(kind)]; }

std::string_view dialect_name(Dialect dialect) {
  switch (dialect) {
    case Dialect::SQLite: return "SQLite";
    case Dialect::PostgreSQL: return "PostgreSQL";
    case Dialect::MySQL: return "MySQL";
    case Dialect::SqlServer: return "SQL Server";
    case Dialect::ClickHouse: return "ClickHouse";
    case Dialect::BigQuery: return "BigQuery";
    case Dialect::Ansi: return "ANSI";
    case Dialect::Databricks: return "Databricks";
    case Dialect::DuckDB: return "DuckDB";
  }
  return "ANSI";
}

std::string EngineKindError::message() const {
  std::string out = "unknown variant `";
  out += name;
  out += "`, expected one of ";
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (i) out += ", ";
    out += '`';
    out += kNames[i];
    out += '`';
  }
  return out;
}

Result<SqlEngineKind, EngineKindError> engine_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<SqlEngineKind>(i);
  }
  return fail(EngineKindError{std::string(name)});
}

Result<Dialect, EngineKindError> dialect_from_engine_name(std::string_view name) {
  return engine_kind_from_name(name).map(dialect_of);
}

}  // namespace velmorine::sql_text
