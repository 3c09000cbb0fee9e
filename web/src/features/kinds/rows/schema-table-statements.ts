// The statements that read all tables of one schema with their columns, as
// rows (table, "table" or "view", column, data type, not-null flag, default,
// primary-key flag), or the word that the records are assembled from other
// reads instead; the kind modules pick theirs.
import type { SqlQuoting } from "./values";
import { MSSQL_DECLARED_TYPE, POSTGRES_DECLARED_TYPE } from "./column-statements";

type SchemaBuild = (q: SqlQuoting, schema: string) => string;

const SQLITE = `
SELECT
    t.name AS table_name,
    t.type AS table_type,
    c.name AS column_name,
    c.type AS column_type,
    c."notnull" AS column_notnull,
    c.dflt_value AS column_default,
    c.pk AS column_pk
FROM sqlite_master AS t
JOIN pragma_table_info(t.name) AS c
WHERE t.type IN ('table', 'view') ORDER BY t.name, c.cid;`;

// A column is a key column only through a primary-key constraint of its own
// table: the constraint is matched by schema, table and name, never by name alone.
export const postgres: SchemaBuild = (q, schema) => `
WITH primary_keys AS (
    SELECT
        k.table_schema,
        k.table_name,
        k.column_name
    FROM
        INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS k
        JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS tc ON
            tc.constraint_schema = k.constraint_schema AND
            tc.constraint_name = k.constraint_name AND
            tc.table_schema = k.table_schema AND
            tc.table_name = k.table_name
    WHERE
        tc.constraint_type = 'PRIMARY KEY' AND
        k.table_schema = ${q.value(schema)}
)
SELECT 
    t.table_name,
    CASE WHEN t.table_type = 'VIEW' THEN 'view' ELSE 'table' END,
    c.column_name,
    ${POSTGRES_DECLARED_TYPE},
    CASE WHEN c.is_nullable = 'YES' THEN 0 ELSE 1 END,
    c.column_default,
    CASE WHEN p.column_name IS NULL THEN 0 ELSE 1 END
    FROM 
        INFORMATION_SCHEMA.TABLES AS t
        LEFT JOIN INFORMATION_SCHEMA.COLUMNS AS c ON
            t.table_schema = c.table_schema AND 
            t.table_name = c.table_name
        LEFT JOIN primary_keys AS p ON 
            c.table_schema = p.table_schema AND 
            c.table_name = p.table_name AND 
            c.column_name = p.column_name
WHERE
    t.table_schema = ${q.value(schema)}
ORDER BY
    t.table_name, c.ordinal_position;`;

export const duckdb: SchemaBuild = (q, schema) => `
WITH primary_keys AS (
    SELECT
        k.table_catalog AS database_name,
        k.table_schema AS table_schema,
        k.table_name AS table_name,
        k.column_name AS column_name
    FROM
        INFORMATION_SCHEMA.TABLE_CONSTRAINTS t
        JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON t.constraint_catalog = k.constraint_catalog
        AND t.constraint_schema = k.constraint_schema
        AND t.constraint_name = k.constraint_name
    WHERE
        t.constraint_type = 'PRIMARY KEY'
)
SELECT 
    t.table_name,
    if(t.table_type = 'VIEW', 'view', 'table'),
    c.column_name,
    c.data_type,
    if(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    if(p.column_name IS NULL, 0, 1)
    FROM INFORMATION_SCHEMA.TABLES AS t
    LEFT JOIN INFORMATION_SCHEMA.COLUMNS AS c 
        ON
            t.table_catalog = c.table_catalog AND
            t.table_schema = c.table_schema AND
            t.table_name = c.table_name
    LEFT JOIN primary_keys AS p 
        ON 
            c.table_catalog = p.database_name AND 
            c.table_schema = p.table_schema AND 
            c.table_name = p.table_name AND 
            c.column_name = p.column_name
WHERE
    c.table_schema = ${q.value(schema)} AND t.table_catalog = current_database()
ORDER BY t.table_name, c.ordinal_position;`;

export const mysql: SchemaBuild = (q, schema) => `
SELECT 
    t.table_name,
    IF(t.table_type = 'VIEW', 'view', 'table'),
    c.column_name,
    c.column_type,
    IF(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    IF(c.column_key = 'PRI', 1, 0)
FROM 
    INFORMATION_SCHEMA.TABLES AS t
    LEFT JOIN INFORMATION_SCHEMA.COLUMNS AS c
    ON
        t.table_schema = c.table_schema AND
        t.table_name = c.table_name
WHERE
    t.table_schema = ${q.value(schema)}
ORDER BY
    c.table_name, c.ordinal_position;`;

// Constraint names are looked up quoted, so names that need quoting still resolve.
export const mssql: SchemaBuild = (q, schema) => `
SELECT 
    t.table_name,
    IIF(t.table_type = 'VIEW', 'view', 'table'),
    c.column_name,
    ${MSSQL_DECLARED_TYPE},
    IIF(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    IIF(p.column_name IS NULL, 0, 1)
FROM 
    INFORMATION_SCHEMA.TABLES AS t
    LEFT JOIN INFORMATION_SCHEMA.COLUMNS AS c ON
        t.table_schema = c.table_schema AND
        t.table_name = c.table_name
    LEFT JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS p ON
        OBJECTPROPERTY(OBJECT_ID(QUOTENAME(p.CONSTRAINT_SCHEMA) + '.' + QUOTENAME(p.CONSTRAINT_NAME)), 'IsPrimaryKey') = 1 AND
        c.table_schema = p.table_schema AND
        c.table_name = p.table_name AND
        c.column_name = p.column_name
WHERE
    t.table_schema = ${q.value(schema)}
ORDER BY
    c.table_name, c.ordinal_position;`;

export const clickhouse: SchemaBuild = (q, schema) => `
SELECT
    t.table_name,
    IF(t.table_type = 'VIEW', 'view', 'table'),
    c.name,
    c.type,
    c.type NOT LIKE 'Nullable(%',
    c.default_expression,
    c.is_in_primary_key
FROM INFORMATION_SCHEMA.TABLES AS t 
LEFT JOIN system.columns AS c ON 
    t.table_schema = c.database AND t.table_name = c.table
WHERE table_schema = ${q.value(schema)}
ORDER BY c.table, c.position;`;

export const noKeys = (defaultColumn: string): SchemaBuild => (q, schema) => `
SELECT 
    t.table_name,
    if(t.table_type = 'VIEW', 'view', 'table'),
    c.column_name,
    c.data_type,
    if(c.is_nullable = 'YES', 0, 1),
    c.${defaultColumn},
    0
FROM 
    INFORMATION_SCHEMA.TABLES AS t
LEFT JOIN INFORMATION_SCHEMA.COLUMNS AS c ON
    t.table_schema = c.table_schema AND t.table_name = c.table_name
WHERE t.table_schema = ${q.value(schema)}
ORDER BY c.table_name, c.ordinal_position;`;

export const databricks: SchemaBuild = (q, schema) => `
SELECT
    t.table_name,
    if(t.table_type = 'VIEW', 'view', 'table'),
    c.column_name,
    c.data_type,
    if(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    if(pk.column_name IS NOT NULL, 1, 0)
FROM
    INFORMATION_SCHEMA.TABLES AS t
LEFT JOIN INFORMATION_SCHEMA.COLUMNS AS c ON
    t.table_catalog = c.table_catalog AND t.table_schema = c.table_schema AND t.table_name = c.table_name
LEFT JOIN (
    SELECT kcu.table_catalog, kcu.table_schema, kcu.table_name, kcu.column_name
    FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS kcu
    JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS tc ON
        kcu.constraint_catalog = tc.constraint_catalog
        AND kcu.constraint_schema = tc.constraint_schema
        AND kcu.constraint_name = tc.constraint_name
    WHERE tc.constraint_type = 'PRIMARY KEY' AND kcu.table_catalog = current_catalog()
) AS pk ON
    c.table_catalog = pk.table_catalog AND c.table_schema = pk.table_schema AND c.table_name = pk.table_name AND c.column_name = pk.column_name
WHERE t.table_catalog = current_catalog() AND t.table_schema = ${q.value(schema)}
ORDER BY c.table_name, c.ordinal_position;`;

// Only primary-key constraints mark a column as a key; KEY_COLUMN_USAGE also lists foreign-key columns.
export const bigquery: SchemaBuild = (q, schema) => `
SELECT 
    t.table_name,
    if(t.table_type = 'VIEW', 'view', 'table'),
    c.column_name,
    c.data_type,
    if(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    if(p.column_name IS NULL, 0, 1)
FROM 
    ${q.id(schema)}.INFORMATION_SCHEMA.TABLES AS t
LEFT JOIN ${q.id(schema)}.INFORMATION_SCHEMA.COLUMNS AS c ON
    t.table_name = c.table_name
LEFT JOIN (
    SELECT k.table_name, k.column_name
    FROM ${q.id(schema)}.INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS k
    JOIN ${q.id(schema)}.INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS tc ON
        k.constraint_name = tc.constraint_name
    WHERE tc.constraint_type = 'PRIMARY KEY'
) AS p ON
    c.table_name = p.table_name AND c.column_name = p.column_name
ORDER BY c.table_name, c.ordinal_position;`;

export const QUESTDB = `
SELECT
    t.table_name,
    'table',
    c.column_name,
    c.data_type,
    0,
    null,
    0
FROM INFORMATION_SCHEMA.TABLES AS t
LEFT JOIN INFORMATION_SCHEMA.COLUMNS AS c ON t.table_name = c.table_name
ORDER BY c.table_name, c.ordinal_position;`;

/**
 * How a kind reads a schema's tables with their columns: one statement of the
 * seven-cell rows; a table list with `tableColumnsInfo` per table (Cloudflare
 * D1, R2 SQL, Manticore Search); or the fixed dataset columns per dataset.
 */
export type SchemaTablesSource =
  | { from: "rows"; sql: SchemaBuild }
  | { from: "d1" }
  | { from: "r2" }
  | { from: "manticore" }
  | { from: "workers-analytics" };

export const rows = (sql: SchemaBuild): SchemaTablesSource => ({ from: "rows", sql });
export const sqlite = rows(() => SQLITE);


export const D1_SCHEMA_TABLES = "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') AND name != '_cf_KV' ORDER BY name;";

/**
 * How a column's sample values are asked for: DISTINCT with LIMIT, SQL Server's
 * DISTINCT TOP, or a plain LIMIT where the engine has no DISTINCT (Manticore Search).
 */
export type ColumnSampleStyle = "distinct-limit" | "top" | "limit";
