// The statements whose (kind, name) rows list a connection's schemas, tables,
// views, indexes and columns for completion. Kinds without one statement are
// read another way (editor-words.ts).

export const SQLITE = `
SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view', 'index')
UNION ALL 
SELECT DISTINCT 'column', p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type IN ('table', 'view');`;

export const POSTGRES = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT CASE WHEN table_type = 'VIEW' THEN 'view' ELSE 'table' END, table_name FROM INFORMATION_SCHEMA.TABLES WHERE table_schema != 'pg_catalog'
UNION ALL
SELECT DISTINCT 'index', indexname FROM pg_indexes
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS WHERE table_schema != 'pg_catalog';`;

export const INFORMATION_SCHEMA = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT if(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS;`;

export const CLICKHOUSE = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT if(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS WHERE column_name NOT LIKE 'CurrentMetric_%' AND column_name NOT LIKE 'ProfileEvent_%';`;

export const DUCKDB = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT if(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'index', index_name from duckdb_indexes()
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS;`;

export const MSSQL = `
SELECT 'schema' AS type, schema_name AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT IIF(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'index', name FROM sys.indexes WHERE name IS NOT NULL AND object_id > 100
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS;`;

export const MYSQL = `
SELECT 'schema' AS type, SCHEMA_NAME AS name FROM INFORMATION_SCHEMA.SCHEMATA
UNION ALL
SELECT DISTINCT IF(table_type = 'VIEW', 'view', 'table'), table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'index', INDEX_NAME FROM INFORMATION_SCHEMA.STATISTICS
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA != 'performance_schema' AND TABLE_SCHEMA != 'mysql' AND TABLE_SCHEMA != 'sys' AND TABLE_SCHEMA != 'information_schema';`;

export const QUESTDB = `
SELECT DISTINCT 'table', table_name FROM INFORMATION_SCHEMA.TABLES
UNION ALL
SELECT DISTINCT 'column', column_name FROM INFORMATION_SCHEMA.COLUMNS;`;

/** How a kind's structure names are read: one (kind, name) statement, or one of the special ways. */
export type StructSource =
  | { from: "rows"; sql: string }
  | { from: "bigquery" } | { from: "d1" } | { from: "workers-analytics" } | { from: "r2" } | { from: "manticore" };

export const rows = (sql: string): StructSource => ({ from: "rows", sql });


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

export const fromConnection = (sql: string, keep: FunctionsSource["keep"] = "all"): FunctionsSource => ({ sql, addedToStored: false, keep });
export const routines: FunctionsSource = { sql: ROUTINE_FUNCTIONS, addedToStored: true, keep: "all" };
export const SQLITE_FUNCTIONS = fromConnection("SELECT DISTINCT name FROM pragma_function_list();", "alphanumeric");
export const POSTGRES_FUNCTIONS = fromConnection("SELECT DISTINCT proname FROM pg_proc;");
export const CLICKHOUSE_FUNCTIONS = fromConnection("SELECT DISTINCT name FROM system.functions;");
export const PRESTO_FUNCTIONS = fromConnection("SHOW FUNCTIONS", "distinct");


/** Statements whose first cells are appended to the stored keyword lists; none for kinds that have only those. */

export const DUCKDB_TYPES = "SELECT DISTINCT type_name FROM duckdb_types() ORDER BY type_name;";
export const TURSO_TYPES = "PRAGMA list_types;";

/**
 * A statement whose first cells are the kind's data type names, read from the
 * connection instead of the stored lists. `orStored`: the stored lists stand
 * when the statement fails or finds none (a libSQL without the pragma); the
 * names then carry their parameter lists, which are cut off.
 */
export interface DataTypesSource { sql: string; orStored: boolean }

export const duckdbTypes: DataTypesSource = { sql: DUCKDB_TYPES, orStored: false };
export const tursoTypes: DataTypesSource = { sql: TURSO_TYPES, orStored: true };

/** None: the stored lists alone. */
