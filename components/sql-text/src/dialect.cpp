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
  if (auto kind = connection_config::find_sql_engine_kind(name)) return *kind;
  return fail(EngineKindError{std::string(name)});
}

Result<Dialect, EngineKindError> dialect_from_engine_name(std::string_view name) {
  return engine_kind_from_name(name).map(dialect_of);
}

}  // namespace velmorine::sql_text
