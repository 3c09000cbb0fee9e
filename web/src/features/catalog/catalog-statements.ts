// Where each kind reads its databases, schemas and tables from. Rows are read
// by position, never by column name.
import type { DatabaseType } from "../dialect/kinds";

/** The marker the back end's BigQuery select answers with the project's datasets. */
export const BIGQUERY_DATASETS = "__VELMORINE_BIGQUERY_CALL_INFORMATION_SCHEMA.SCHEMATA";

const PG_DATABASES = "SELECT current_database(), datname FROM pg_database WHERE datallowconn = TRUE ORDER BY datname;";
const SCHEMATA_DATABASES = "SELECT DATABASE(), schema_name FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY schema_name;";

/** Statement whose rows are (current, name); null for kinds without a list of databases. */
export const databasesSql: Readonly<Record<DatabaseType, string | null>> = {
  SQLite: null, SQLCipher: null, Turso: null, Rqlite: null, Korvanta: null, "Cloudflare D1": null, DuckDB: null,
  "Workers Analytics Engine": null, "R2 SQL": null, "Manticore Search": null, QuestDB: null,
  PostgreSQL: PG_DATABASES, PGlite: PG_DATABASES, CockroachDB: PG_DATABASES,
  MySQL: SCHEMATA_DATABASES, MariaDB: SCHEMATA_DATABASES, ClickHouse: SCHEMATA_DATABASES, chDB: SCHEMATA_DATABASES,
  Databend: SCHEMATA_DATABASES,
  MSSQL: "SELECT DB_NAME(), name FROM sys.databases ORDER BY name;",
  BigQuery: BIGQUERY_DATASETS,
  Presto: "SELECT '', catalog_name FROM system.metadata.catalogs ORDER BY catalog_name;",
  Trino: "SELECT CURRENT_CATALOG, catalog_name FROM system.metadata.catalogs ORDER BY catalog_name;",
  Databricks: "SELECT current_catalog(), catalog_name FROM system.information_schema.catalogs ORDER BY catalog_name;",
};

export type SchemasSource = { from: "none" } | { from: "r2" } | { from: "rows"; sql: string };

const CATALOG_SCHEMAS = "SELECT current_schema(), schema_name FROM INFORMATION_SCHEMA.SCHEMATA WHERE catalog_name = current_catalog() ORDER BY schema_name;";
const PG_SCHEMAS = "SELECT current_schema(), schema_name FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY schema_name;";
const none: SchemasSource = { from: "none" };
const rows = (sql: string): SchemasSource => ({ from: "rows", sql });

export const schemasSource: Readonly<Record<DatabaseType, SchemasSource>> = {
  SQLite: none, SQLCipher: none, Turso: none, Rqlite: none, Korvanta: none, "Cloudflare D1": none,
  "Manticore Search": none, QuestDB: none, "Workers Analytics Engine": none,
  "R2 SQL": { from: "r2" },
  DuckDB: rows(CATALOG_SCHEMAS), Databricks: rows(CATALOG_SCHEMAS),
  PostgreSQL: rows(PG_SCHEMAS), PGlite: rows(PG_SCHEMAS), CockroachDB: rows(PG_SCHEMAS),
  Presto: rows("SELECT '', schema_name FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY schema_name;"),
  Trino: rows("SELECT CURRENT_SCHEMA, schema_name FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY schema_name;"),
  MySQL: rows(SCHEMATA_DATABASES), MariaDB: rows(SCHEMATA_DATABASES), ClickHouse: rows(SCHEMATA_DATABASES),
  chDB: rows(SCHEMATA_DATABASES), Databend: rows(SCHEMATA_DATABASES),
  MSSQL: rows("SELECT SCHEMA_NAME(), SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY SCHEMA_NAME;"),
  BigQuery: rows(BIGQUERY_DATASETS),
};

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

const SQLITE_TABLES: TablesSource = { from: "named", key: "main", sql: "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name;" };

const JOINED_TABLES = `
SELECT
    c.schema_name,
    t.table_name,
    CASE WHEN table_type = 'VIEW' THEN 'view' ELSE 'table' END
FROM
    INFORMATION_SCHEMA.SCHEMATA as c
    LEFT JOIN INFORMATION_SCHEMA.TABLES as t ON t.table_schema = c.schema_name
ORDER BY c.schema_name, t.table_name;`;

const joined = (sql: string): TablesSource => ({ from: "joined", sql });

const CLICKHOUSE_TABLES = `
SELECT
    c.schema_name,
    nullIf(t.table_name, ''),
    IF(t.table_type = 'VIEW', 'view', 'table')
FROM
    INFORMATION_SCHEMA.SCHEMATA as c
    LEFT JOIN INFORMATION_SCHEMA.TABLES as t ON t.table_schema = c.schema_name
ORDER BY c.schema_name, t.table_name;`;

export const tablesSource: Readonly<Record<DatabaseType, TablesSource>> = {
  SQLite: SQLITE_TABLES, SQLCipher: SQLITE_TABLES, Turso: SQLITE_TABLES, Rqlite: SQLITE_TABLES, Korvanta: SQLITE_TABLES,
  "Cloudflare D1": SQLITE_TABLES,
  "Workers Analytics Engine": { from: "listed", key: "Dataset", sql: "SHOW TABLES" },
  "Manticore Search": { from: "listed", key: "Manticore", sql: "SHOW TABLES" },
  "R2 SQL": { from: "r2" },
  QuestDB: { from: "named", key: "main", sql: "SELECT table_name, CASE WHEN matView THEN 'view' ELSE 'table' END FROM tables() ORDER BY table_name;" },
  BigQuery: { from: "bigquery" },
  PostgreSQL: joined(JOINED_TABLES), PGlite: joined(JOINED_TABLES), CockroachDB: joined(JOINED_TABLES),
  MySQL: joined(JOINED_TABLES), MariaDB: joined(JOINED_TABLES), MSSQL: joined(JOINED_TABLES), Databend: joined(JOINED_TABLES),
  Presto: joined(JOINED_TABLES), Trino: joined(JOINED_TABLES),
  Databricks: joined(`
SELECT
    c.schema_name,
    t.table_name,
    CASE WHEN t.table_type = 'VIEW' THEN 'view' ELSE 'table' END AS table_type
FROM
    INFORMATION_SCHEMA.SCHEMATA AS c
    LEFT JOIN INFORMATION_SCHEMA.TABLES AS t
    ON
        t.table_catalog = c.catalog_name AND
        t.table_schema  = c.schema_name
WHERE c.catalog_name = current_catalog()
ORDER BY c.schema_name, t.table_name;`),
  ClickHouse: joined(CLICKHOUSE_TABLES), chDB: joined(CLICKHOUSE_TABLES),
  DuckDB: joined(`
SELECT
    s.schema_name,
    t.table_name,
    IF(t.table_type = 'VIEW', 'view', 'table')
FROM
    INFORMATION_SCHEMA.SCHEMATA as s
    LEFT JOIN INFORMATION_SCHEMA.TABLES as t ON
        t.table_catalog = current_catalog() AND
        t.table_schema = s.schema_name
WHERE
    s.catalog_name = current_catalog()
ORDER BY 
    s.schema_name, t.table_name;`),
};
