// The statements that read one table's columns as rows of (name, data type,
// not-null flag, default, primary-key flag); the kind modules pick theirs.
import type { SqlQuoting } from "./values";

type Build = (q: SqlQuoting, schema: string, table: string) => string;

export const sqlite: Build = (q, _schema, table) => `SELECT name, type, "notnull", dflt_value, pk FROM pragma_table_info(${q.value(table)});`;

export const duckdb: Build = (q, schema, table) => `
WITH primary_keys AS (
    SELECT
        k.table_catalog AS table_catalog,
        k.table_schema AS table_schema,
        k.table_name AS table_name,
        k.column_name AS column_name
    FROM
        INFORMATION_SCHEMA.TABLE_CONSTRAINTS t
        INNER JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE k ON
        t.constraint_catalog = k.constraint_catalog AND
        t.constraint_schema = k.constraint_schema AND
        t.constraint_name = k.constraint_name
    WHERE
        t.constraint_type = 'PRIMARY KEY'
)
SELECT
    c.column_name,
    c.data_type,
    if(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    if(p.column_name IS NULL, 0, 1)
FROM INFORMATION_SCHEMA.COLUMNS AS c
LEFT JOIN primary_keys AS p
    ON
        c.table_catalog = p.table_catalog AND
        c.table_schema = p.table_schema AND
        c.table_name = p.table_name AND
        c.column_name = p.column_name
WHERE
    c.table_catalog = current_database() AND c.table_schema = ${q.value(schema)} AND c.table_name = ${q.value(table)}
ORDER BY c.ordinal_position;`;

/**
 * A PostgreSQL-family column's declared type with its length, precision or
 * array marks ("character varying(32)", "numeric(10,2)", "integer[]"), as
 * format_type prints it; information_schema's udt_name ("varchar") drops them.
 * The column's own udt_name stands in should the catalog lookup find nothing.
 */
export const POSTGRES_DECLARED_TYPE = `COALESCE((
        SELECT pg_catalog.format_type(a.atttypid, a.atttypmod)
        FROM pg_catalog.pg_attribute AS a
        JOIN pg_catalog.pg_class AS r ON r.oid = a.attrelid
        JOIN pg_catalog.pg_namespace AS n ON n.oid = r.relnamespace
        WHERE n.nspname = c.table_schema AND r.relname = c.table_name AND a.attname = c.column_name AND NOT a.attisdropped
    ), c.udt_name)`;

/**
 * An SQL Server column's declared type: data_type alone drops the length of
 * the character and binary types and the precision of decimal and numeric.
 */
export const MSSQL_DECLARED_TYPE = `c.data_type + CASE
        WHEN c.data_type IN ('char', 'varchar', 'nchar', 'nvarchar', 'binary', 'varbinary') THEN
            '(' + IIF(c.character_maximum_length = -1, 'max', CAST(c.character_maximum_length AS varchar(11))) + ')'
        WHEN c.data_type IN ('decimal', 'numeric') THEN
            '(' + CAST(c.numeric_precision AS varchar(3)) + ',' + CAST(c.numeric_scale AS varchar(3)) + ')'
        ELSE '' END`;

export const postgres: Build = (q, schema, table) => `
WITH primary_keys AS (
    SELECT 
       c.table_schema AS table_schema,
       c.table_name AS table_name,
       c.column_name AS column_name
    FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS c
    INNER JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS t ON
        c.constraint_name = t.constraint_name AND
        c.table_schema = t.table_schema
    WHERE t.constraint_type = 'PRIMARY KEY'
)
SELECT 
    c.column_name, 
    ${POSTGRES_DECLARED_TYPE},
    CASE WHEN c.is_nullable = 'NO' THEN 1 ELSE 0 END,
    c.column_default,
    CASE WHEN p.column_name IS NOT NULL THEN 1 ELSE 0 END
FROM INFORMATION_SCHEMA.COLUMNS as c
LEFT JOIN primary_keys AS p ON 
    c.table_schema = p.table_schema AND 
    c.table_name = p.table_name AND 
    c.column_name = p.column_name
WHERE c.table_schema = ${q.value(schema)} AND c.table_name = ${q.value(table)} ORDER BY c.ordinal_position;`;

// Constraint names are looked up quoted, so names that need quoting still resolve.
export const mssql: Build = (q, schema, table) => `
SELECT 
    c.column_name, 
    ${MSSQL_DECLARED_TYPE},
    IIF(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    CASE WHEN p.column_name IS NOT NULL THEN 1 ELSE 0 END
FROM INFORMATION_SCHEMA.COLUMNS as c
LEFT JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE as p ON
    OBJECTPROPERTY(OBJECT_ID(QUOTENAME(p.CONSTRAINT_SCHEMA) + '.' + QUOTENAME(p.CONSTRAINT_NAME)), 'IsPrimaryKey') = 1 AND
    c.table_schema = p.table_schema AND
    c.table_name = p.table_name AND
    c.column_name = p.column_name
WHERE c.table_schema = ${q.value(schema)} AND c.table_name = ${q.value(table)} ORDER BY c.ordinal_position;`;

export const mysql: Build = (q, schema, table) => `
SELECT
    column_name,
    column_type,
    IF(is_nullable = 'YES', 0, 1),
    column_default,
    IF(column_key = 'PRI', 1, 0)
FROM
    INFORMATION_SCHEMA.COLUMNS
WHERE
    table_schema = ${q.value(schema)} AND table_name = ${q.value(table)} ORDER BY ordinal_position;`;

export const clickhouse: Build = (q, schema, table) => `
SELECT 
    name as column_name,
    type as datatype,
    type NOT LIKE 'Nullable(%' as notnull,
    default_expression AS default_value,
    is_in_primary_key as primary_key
FROM system.columns 
WHERE database = ${q.value(schema)} AND table = ${q.value(table)} ORDER BY position;`;

export const noKeys = (defaultColumn: string): Build => (q, schema, table) => `
SELECT
    column_name,
    data_type,
    if(is_nullable = 'YES', 0, 1),
    ${defaultColumn},
    0
FROM
    INFORMATION_SCHEMA.COLUMNS
WHERE
    table_schema = ${q.value(schema)} AND table_name = ${q.value(table)} ORDER BY ordinal_position;`;

export const databricks: Build = (q, schema, table) => `
SELECT
    c.column_name,
    c.data_type,
    if(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    if(pk.column_name IS NOT NULL, 1, 0)
FROM
    INFORMATION_SCHEMA.COLUMNS AS c
LEFT JOIN (
    SELECT kcu.column_name
    FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS kcu
    JOIN INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS tc ON
        kcu.constraint_catalog = tc.constraint_catalog
        AND kcu.constraint_schema = tc.constraint_schema
        AND kcu.constraint_name = tc.constraint_name
    WHERE tc.constraint_type = 'PRIMARY KEY'
        AND kcu.table_catalog = current_catalog() AND kcu.table_schema = ${q.value(schema)} AND kcu.table_name = ${q.value(table)}
) AS pk ON c.column_name = pk.column_name
WHERE
    c.table_catalog = current_catalog() AND c.table_schema = ${q.value(schema)} AND c.table_name = ${q.value(table)} ORDER BY c.ordinal_position;`;

// Only primary-key constraints mark a column as a key; KEY_COLUMN_USAGE also lists foreign-key columns.
export const bigquery: Build = (q, schema, table) => `
SELECT
    c.column_name,
    c.data_type,
    if(c.is_nullable = 'YES', 0, 1),
    c.column_default,
    if(p.column_name IS NULL, 0, 1)
FROM ${q.id(schema)}.INFORMATION_SCHEMA.COLUMNS AS c
LEFT JOIN (
    SELECT k.table_name, k.column_name
    FROM ${q.id(schema)}.INFORMATION_SCHEMA.KEY_COLUMN_USAGE AS k
    JOIN ${q.id(schema)}.INFORMATION_SCHEMA.TABLE_CONSTRAINTS AS t ON
        k.constraint_name = t.constraint_name
    WHERE t.constraint_type = 'PRIMARY KEY'
) AS p ON
    c.table_name = p.table_name AND c.column_name = p.column_name
WHERE
    c.table_name = ${q.value(table)} ORDER BY c.ordinal_position;`;

export const questdb: Build = (q, _schema, table) => `
SELECT
    column_name,
    data_type,
    0,
    null,
    0
FROM
    INFORMATION_SCHEMA.COLUMNS
WHERE
    table_name = ${q.value(table)} ORDER BY ordinal_position;`;

/**
 * How a kind reads one table's columns: a statement of the five-cell rows, a
 * DESCRIBE whose first cells are name and type, or the fixed dataset columns.
 */
export type ColumnsSource =
  | { from: "rows"; sql: Build }
  | { from: "describe"; sql: Build; notNullCell: boolean }
  | { from: "fixed" };

export const rows = (sql: Build): ColumnsSource => ({ from: "rows", sql });

