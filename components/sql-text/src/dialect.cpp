#include <sql_text/dialect.hpp>

#include <array>

namespace velmorine::sql_text {
namespace {

// The display names of the SQL kinds: the first entries of the connection
// kinds' names, which share their positions.
constexpr std::span<const std::string_view, kEngineKindCount> kNames{
    connection_config::connection_kind_names.data(), kEngineKindCount};

}  // namespace

std::span<const std::string_view, kEngineKindCount> engine_kind_names() { return kNames; }

std::string_view engine_kind_name(SqlEngineKind kind) { return connection_config::display_name(kind); }

Dialect dialect_of(SqlEngineKind kind) { return connection_config::kind_info(kind).dialect; }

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

}  // namespace velmorine::sql_text
