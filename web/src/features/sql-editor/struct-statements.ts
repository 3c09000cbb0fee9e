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

export const ROUTINE_FUNCTIONS = "SELECT DISTINCT ROUTINE_NAME FROM INFORMATION_SCHEMA.ROUTINES where routine_type = 'FUNCTION';";

/** How a kind's function names are read from the connection; none keeps the stored lists alone. */
export interface FunctionsSource {
  /** A statement whose first cells are function names. */
  sql: string;
  /** The names read are added to the stored lists instead of standing in for them. */
  addedToStored: boolean;
  /** The names kept: all, those that begin with a letter or digit, or each once (SHOW FUNCTIONS lists one per signature). */
  keep: "all" | "alphanumeric" | "distinct";
}

const fromConnection = (sql: string, keep: FunctionsSource["keep"] = "all"): FunctionsSource => ({ sql, addedToStored: false, keep });
const routines: FunctionsSource = { sql: ROUTINE_FUNCTIONS, addedToStored: true, keep: "all" };
const SQLITE_FUNCTIONS = fromConnection("SELECT DISTINCT name FROM pragma_function_list();", "alphanumeric");
const POSTGRES_FUNCTIONS = fromConnection("SELECT DISTINCT proname FROM pg_proc;");
const CLICKHOUSE_FUNCTIONS = fromConnection("SELECT DISTINCT name FROM system.functions;");
const PRESTO_FUNCTIONS = fromConnection("SHOW FUNCTIONS", "distinct");

export const functionsSource: Readonly<Record<DatabaseType, FunctionsSource | null>> = {
  SQLite: SQLITE_FUNCTIONS, SQLCipher: SQLITE_FUNCTIONS, Turso: SQLITE_FUNCTIONS, Rqlite: SQLITE_FUNCTIONS, Korvanta: SQLITE_FUNCTIONS,
  PostgreSQL: POSTGRES_FUNCTIONS, PGlite: POSTGRES_FUNCTIONS, CockroachDB: POSTGRES_FUNCTIONS,
  QuestDB: fromConnection("SELECT DISTINCT name FROM functions() WHERE name ~ '^[a-z]';"),
  MySQL: routines, MariaDB: routines, MSSQL: routines,
  "Manticore Search": null,
  ClickHouse: CLICKHOUSE_FUNCTIONS, chDB: CLICKHOUSE_FUNCTIONS,
  Databend: fromConnection(`
SELECT DISTINCT name FROM system.functions
UNION SELECT DISTINCT name FROM system.table_functions
UNION SELECT DISTINCT name FROM system.user_functions;`),
  BigQuery: null,
  Presto: PRESTO_FUNCTIONS, Trino: PRESTO_FUNCTIONS,
  Databricks: fromConnection("SHOW FUNCTIONS LIKE '[a-z]*';"),
  DuckDB: fromConnection("SELECT DISTINCT function_name FROM duckdb_functions() WHERE regexp_matches(function_name, '^[a-z0-9]');"),
  "Cloudflare D1": null,
  "Workers Analytics Engine": null,
  "R2 SQL": null,
};

/** Statements whose first cells are appended to the stored keyword lists; none for kinds that have only those. */
export const keywordsSql: Readonly<Record<DatabaseType, string | null>> = {
  SQLite: null, SQLCipher: null, PostgreSQL: null, PGlite: null, CockroachDB: null,
  QuestDB: "SELECT upper(keyword) FROM keywords();",
  MySQL: null, MariaDB: null, "Manticore Search": null, MSSQL: null, ClickHouse: null, chDB: null, Databend: null, BigQuery: null,
  Trino: null, Presto: null, Databricks: null,
  DuckDB: "SELECT UPPER(keyword_name) from duckdb_keywords();",
  Turso: null, Rqlite: null, Korvanta: null, "Cloudflare D1": null, "Workers Analytics Engine": null, "R2 SQL": null,
};

export const DUCKDB_TYPES = "SELECT DISTINCT type_name FROM duckdb_types() ORDER BY type_name;";
export const TURSO_TYPES = "PRAGMA list_types;";

/**
 * A statement whose first cells are the kind's data type names, read from the
 * connection instead of the stored lists. `orStored`: the stored lists stand
 * when the statement fails or finds none (a libSQL without the pragma); the
 * names then carry their parameter lists, which are cut off.
 */
export interface DataTypesSource { sql: string; orStored: boolean }

const duckdbTypes: DataTypesSource = { sql: DUCKDB_TYPES, orStored: false };
const tursoTypes: DataTypesSource = { sql: TURSO_TYPES, orStored: true };

/** None: the stored lists alone. */
export const dataTypesSource: Readonly<Record<DatabaseType, DataTypesSource | null>> = {
  SQLite: null, SQLCipher: null, PostgreSQL: null, PGlite: null, CockroachDB: null, QuestDB: null,
  MySQL: null, MariaDB: null, "Manticore Search": null, MSSQL: null, ClickHouse: null, chDB: null,
  Databend: null, BigQuery: null, Trino: null, Presto: null, Databricks: null, DuckDB: duckdbTypes,
  Turso: tursoTypes, Rqlite: null, Korvanta: null, "Cloudflare D1": null, "Workers Analytics Engine": null, "R2 SQL": null,
};
