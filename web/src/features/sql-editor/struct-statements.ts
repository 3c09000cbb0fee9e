// The statements whose (kind, name) rows list a connection's schemas, tables,
// views, indexes and columns for completion. Kinds without one statement are
// read another way (editor-words.ts).
import type { DatabaseType } from "../dialect/kinds";

const SQLITE = `
SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view', 'index')
UNION ALL 
SELECT DISTINCT 'column', p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type IN ('table', 'view');`;

const POSTGRES = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT CASE WHEN table_type = 'VIEW' THEN 'view' ELSE 'table' END, table_name FROM INFORMATION_SCHEMA.TABLES WHERE table_schema != 'pg_catalog'
UNION ALL
SELECT DISTINCT 'index', indexname FROM pg_indexes
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS WHERE table_schema != 'pg_catalog';`;

const INFORMATION_SCHEMA = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT if(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS;`;

const CLICKHOUSE = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT if(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS WHERE column_name NOT LIKE 'CurrentMetric_%' AND column_name NOT LIKE 'ProfileEvent_%';`;

const DUCKDB = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT if(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'index', index_name from duckdb_indexes()
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS;`;

const MSSQL = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT IIF(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'index', name FROM sys.indexes WHERE name IS NOT NULL AND object_id > 100
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS;`;

const MYSQL = `
SELECT 'schema' AS type, SCHEMA_NAME AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT IF(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'index', INDEX_NAME FROM INFORMATION_SCHEMA.STATISTICS
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA != 'performance_schema' AND TABLE_SCHEMA != 'mysql' AND TABLE_SCHEMA != 'sys' AND TABLE_SCHEMA != 'information_schema';`;

const QUESTDB = `
SELECT DISTINCT 'table', table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS;`;

/** How a kind's structure names are read: one (kind, name) statement, or one of the special ways. */
export type StructSource =
  | { from: "rows"; sql: string }
  | { from: "bigquery" } | { from: "d1" } | { from: "workers-analytics" } | { from: "r2" } | { from: "manticore" };

const rows = (sql: string): StructSource => ({ from: "rows", sql });

export const structSource: Readonly<Record<DatabaseType, StructSource>> = {
  SQLite: rows(SQLITE), SQLCipher: rows(SQLITE), Turso: rows(SQLITE), Rqlite: rows(SQLITE), Korvanta: rows(SQLITE),
  PostgreSQL: rows(POSTGRES), PGlite: rows(POSTGRES), CockroachDB: rows(POSTGRES),
  Databend: rows(INFORMATION_SCHEMA), Databricks: rows(INFORMATION_SCHEMA), Presto: rows(INFORMATION_SCHEMA), Trino: rows(INFORMATION_SCHEMA),
  ClickHouse: rows(CLICKHOUSE), chDB: rows(CLICKHOUSE),
  DuckDB: rows(DUCKDB),
  MSSQL: rows(MSSQL),
  MySQL: rows(MYSQL), MariaDB: rows(MYSQL),
  QuestDB: rows(QUESTDB),
  BigQuery: { from: "bigquery" },
  "Cloudflare D1": { from: "d1" },
  "Workers Analytics Engine": { from: "workers-analytics" },
  "R2 SQL": { from: "r2" },
  "Manticore Search": { from: "manticore" },
};

export const bigQueryStructSql = (dataset: string): string => `
SELECT DISTINCT IF(table_type = 'VIEW', 'view', 'table') AS type, table_name AS name FROM ${dataset}.INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'column', column_name as name FROM ${dataset}.INFORMATION_SCHEMA.COLUMNS
UNION ALL
SELECT DISTINCT 'index', index_name FROM ${dataset}.INFORMATION_SCHEMA.SEARCH_INDEXES;`;

export const D1_OBJECTS = "SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view', 'index') AND name != '_cf_KV';";
export const d1ColumnsSql = (table: string): string => `SELECT name FROM pragma_table_info(${table});`;

/** Statements whose first cells are the kind's functions (for kinds that read them from the connection). */
export const functionsSql: Partial<Record<DatabaseType, string>> = {
  DuckDB: "SELECT DISTINCT function_name FROM duckdb_functions() WHERE regexp_matches(function_name, '^[a-z0-9]');",
  QuestDB: "SELECT DISTINCT name FROM functions() WHERE name ~ '^[a-z]';",
  ClickHouse: "SELECT DISTINCT name FROM system.functions;",
  chDB: "SELECT DISTINCT name FROM system.functions;",
  Databend: `
SELECT DISTINCT name FROM system.functions
UNION SELECT DISTINCT name FROM system.table_functions
UNION SELECT DISTINCT name FROM system.user_functions;`,
  Presto: "SHOW FUNCTIONS",
  Trino: "SHOW FUNCTIONS",
  Databricks: "SHOW FUNCTIONS LIKE '[a-z]*';",
};
for (const kind of ["SQLite", "SQLCipher", "Turso", "Rqlite", "Korvanta"] as const) functionsSql[kind] = "SELECT DISTINCT name FROM pragma_function_list();";
for (const kind of ["PostgreSQL", "PGlite", "CockroachDB"] as const) functionsSql[kind] = "SELECT DISTINCT proname FROM pg_proc;";

export const ROUTINE_FUNCTIONS = "SELECT DISTINCT ROUTINE_NAME FROM INFORMATION_SCHEMA.ROUTINES where routine_type = 'FUNCTION';";

/** Statements whose first cells are appended to the stored keyword lists. */
export const keywordsSql: Partial<Record<DatabaseType, string>> = {
  DuckDB: "SELECT UPPER(keyword_name) from duckdb_keywords();",
  QuestDB: "SELECT upper(keyword) FROM keywords();",
};

export const DUCKDB_TYPES = "SELECT DISTINCT type_name FROM duckdb_types() ORDER BY type_name;";
export const TURSO_TYPES = "PRAGMA list_types;";
