// Where a kind reads its databases, schemas and tables from: the shapes, and
// the statements the kind modules pick. Rows are read by position, never by
// column name.

/** The marker the back end's BigQuery select answers with the project's datasets. */
export const BIGQUERY_DATASETS = "__VELMORINE_BIGQUERY_CALL_INFORMATION_SCHEMA.SCHEMATA";

export const PG_DATABASES = "SELECT current_database(), datname FROM pg_database WHERE datallowconn = TRUE ORDER BY datname;";
export const SCHEMATA_DATABASES = "SELECT DATABASE(), schema_name FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY schema_name;";

/** Statement whose rows are (current, name); null for kinds without a list of databases. */

export type SchemasSource = { from: "none" } | { from: "r2" } | { from: "rows"; sql: string };

export const CATALOG_SCHEMAS = "SELECT current_schema(), schema_name FROM INFORMATION_SCHEMA.SCHEMATA WHERE catalog_name = current_catalog() ORDER BY schema_name;";
export const PG_SCHEMAS = "SELECT current_schema(), schema_name FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY schema_name;";
export const none: SchemasSource = { from: "none" };
export const rows = (sql: string): SchemasSource => ({ from: "rows", sql });


/**
 * How the tables map is read:
 * - `named`: rows (name, type) under one fixed key;
 * - `listed`: rows (name) under one fixed key, all tables;
 * - `joined`: rows (schema, table or null, type), schemas kept even without tables;
 * - `r2`, `bigquery`: one listing per namespace or dataset.
 */
export type TablesSource =
  | { from: "named"; key: string; sql: string }
  | { from: "listed"; key: string; sql: string }
  | { from: "joined"; sql: string }
  | { from: "r2" }
  | { from: "bigquery" };

export const SQLITE_TABLES: TablesSource = { from: "named", key: "main", sql: "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name;" };

export const JOINED_TABLES = `
SELECT
    c.schema_name,
    t.table_name,
    CASE WHEN table_type = 'VIEW' THEN 'view' ELSE 'table' END
FROM
    INFORMATION_SCHEMA.SCHEMATA as c
    LEFT JOIN INFORMATION_SCHEMA.TABLES as t ON t.table_schema = c.schema_name
ORDER BY c.schema_name, t.table_name;`;

export const joined = (sql: string): TablesSource => ({ from: "joined", sql });

export const CLICKHOUSE_TABLES = `
SELECT
    c.schema_name,
    nullIf(t.table_name, ''),
    IF(t.table_type = 'VIEW', 'view', 'table')
FROM
    INFORMATION_SCHEMA.SCHEMATA as c
    LEFT JOIN INFORMATION_SCHEMA.TABLES as t ON t.table_schema = c.schema_name
ORDER BY c.schema_name, t.table_name;`;

