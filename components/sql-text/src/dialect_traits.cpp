// Lexical rules per dialect. Where engines disagree on a rule that decides
// what is code and what is not (nested comments above all), the table follows
// the engine, since the read-only test relies on seeing exactly the code the
// engine will run.
#include "lexer_core.hpp"

namespace velmorine::sql_text::detail {
namespace {

LexTraits make_sqlite() {
  LexTraits t;
  t.backtick_identifiers = true;
  t.bracket_identifiers = true;
  t.at_variables = true;
  return t;
}

LexTraits make_postgres() {
  LexTraits t;
  t.e_strings = true;
  t.dollar_quotes = true;
  t.nested_comments = true;
  return t;
}

LexTraits make_mysql() {
  LexTraits t;
  t.double_quote_is_string = true;
  t.backtick_identifiers = true;
  t.backslash_escapes = true;
  t.executable_comments = true;
  t.dash_dash_needs_blank = true;
  t.hash_comments = HashComment::Always;
  t.at_variables = true;
  return t;
}

LexTraits make_sqlserver() {
  LexTraits t;
  t.bracket_identifiers = true;
  t.bracket_doubled_escape = true;
  t.nested_comments = true;
  t.at_variables = true;
  t.hash_identifiers = true;
  return t;
}

LexTraits make_clickhouse() {
  LexTraits t;
  t.backtick_identifiers = true;
  t.backslash_escapes = true;
  t.nested_comments = true;
  // ClickHouse documents "# " and "#!" comments; a "#" before anything else
  // has no meaning there either, so it is read as a comment too (a blank
  // written after it could make it one anyway)
  t.hash_comments = HashComment::Always;
  return t;
}

LexTraits make_bigquery() {
  LexTraits t;
  t.double_quote_is_string = true;
  t.backtick_identifiers = true;
  t.backslash_escapes = true;
  t.raw_strings = true;
  t.triple_quotes = true;
  t.hash_comments = HashComment::Always;
  t.at_variables = true;
  return t;
}

LexTraits make_ansi() { return LexTraits{}; }

LexTraits make_databricks() {
  LexTraits t;
  t.double_quote_is_string = true;
  t.backtick_identifiers = true;
  t.backslash_escapes = true;
  t.raw_strings = true;
  t.nested_comments = true;
  return t;
}

LexTraits make_duckdb() {
  LexTraits t;
  t.e_strings = true;
  t.dollar_quotes = true;
  t.nested_comments = true;
  return t;
}

LexTraits make_formatter() {
  LexTraits t;
  t.backtick_identifiers = true;
  t.backslash_escapes = true;
  t.e_strings = true;
  t.dollar_quotes = true;
  t.hash_comments = HashComment::Always;
  t.at_variables = true;
  return t;
}

}  // namespace

const LexTraits& traits_of(Dialect dialect) {
  static const LexTraits sqlite = make_sqlite(), postgres = make_postgres(), mysql = make_mysql(),
                         sqlserver = make_sqlserver(), clickhouse = make_clickhouse(),
                         bigquery = make_bigquery(), ansi = make_ansi(),
                         databricks = make_databricks(), duckdb = make_duckdb();
  switch (dialect) {
    case Dialect::SQLite: return sqlite;
    case Dialect::PostgreSQL: return postgres;
    case Dialect::MySQL: return mysql;
    case Dialect::SqlServer: return sqlserver;
    case Dialect::ClickHouse: return clickhouse;
    case Dialect::BigQuery: return bigquery;
    case Dialect::Ansi: return ansi;
    case Dialect::Databricks: return databricks;
    case Dialect::DuckDB: return duckdb;
  }
  return ansi;
}

const LexTraits& statement_traits_of(Dialect dialect) {
  static const LexTraits psql = [] {
    LexTraits t = make_postgres();
    t.psql_meta_commands = true;
    return t;
  }();
  return dialect == Dialect::PostgreSQL ? psql : traits_of(dialect);
}

const LexTraits& formatter_traits() {
  static const LexTraits t = make_formatter();
  return t;
}

const LexTraits& formatter_standard_traits() {
  static const LexTraits t = [] {
    LexTraits s = make_formatter();
    s.backslash_escapes = false;
    return s;
  }();
  return t;
}

}  // namespace velmorine::sql_text::detail
