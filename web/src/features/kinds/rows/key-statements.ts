// The statements that read foreign keys (of one table, pointing at one table,
// and among the tables of one schema) that the kind modules pick. Kinds
// without foreign keys name none and answer empty without a statement.
import type { SqlQuoting } from "./values";

export type TableBuild = (q: SqlQuoting, schema: string, table: string) => string;
export type SchemaBuild = (q: SqlQuoting, schema: string) => string;

// PostgreSQL reads its keys from pg_constraint: the column pairs of a key come
// from one unnest of both column lists, so a composite key yields each pair
// once, and a constraint is tied to its own table, so equal constraint names in
// other tables or schemas never mix. Constraints a partition inherits from its
// parent (conparentid set) are left out: the key is reported where it was made.
const PG_KEY_PAIRS = `FROM
    pg_constraint AS con
    JOIN pg_class AS t ON t.oid = con.conrelid
    JOIN pg_namespace AS n ON n.oid = t.relnamespace
    JOIN pg_class AS ft ON ft.oid = con.confrelid
    JOIN pg_namespace AS fn ON fn.oid = ft.relnamespace
    CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(attnum, fattnum, position)
    JOIN pg_attribute AS a ON a.attrelid = con.conrelid AND a.attnum = k.attnum
    JOIN pg_attribute AS fa ON fa.attrelid = con.confrelid AND fa.attnum = k.fattnum
WHERE
    con.contype = 'f'
    AND con.conparentid = 0`;

export const pgForeignKeys: TableBuild = (q, schema, table) => `
SELECT
    a.attname,
    fn.nspname,
    ft.relname,
    fa.attname
${PG_KEY_PAIRS}
    AND n.nspname = ${q.value(schema)}
    AND t.relname = ${q.value(table)}
ORDER BY con.conname, k.position;`;

export const pgReverseForeignKeys: TableBuild = (q, schema, table) => `
SELECT
    n.nspname,
    t.relname,
    a.attname,
    fa.attname
${PG_KEY_PAIRS}
    AND fn.nspname = ${q.value(schema)}
    AND ft.relname = ${q.value(table)}
ORDER BY n.nspname, t.relname, con.conname, k.position;`;

export const pgSchemaForeignKeys: SchemaBuild = (q, schema) => `
SELECT
    t.relname,
    a.attname,
    ft.relname,
    fa.attname
${PG_KEY_PAIRS}
    AND n.nspname = ${q.value(schema)}
    AND fn.nspname = ${q.value(schema)}
ORDER BY t.relname, con.conname, k.position;`;

export const sqliteForeignKeys: TableBuild = (q, _schema, table) =>
  `SELECT "from", 'main', "table", "to" FROM pragma_foreign_key_list(${q.value(table)})`;

export const mysqlForeignKeys: TableBuild = (q, schema, table) =>
  `SELECT column_name, referenced_table_schema, referenced_table_name, referenced_column_name FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE WHERE referenced_column_name IS NOT NULL AND table_schema = ${q.value(schema)} AND table_name = ${q.value(table)};`;

export const mssqlForeignKeys: TableBuild = (q, schema, table) =>
  `SELECT COL_NAME(parent_object_id, parent_column_id), OBJECT_SCHEMA_NAME(referenced_object_id), OBJECT_NAME(referenced_object_id), COL_NAME(referenced_object_id, referenced_column_id) FROM sys.foreign_key_columns WHERE OBJECT_SCHEMA_NAME(parent_object_id) = ${q.value(schema)} AND OBJECT_NAME(parent_object_id) = ${q.value(table)};`;

export const DATABRICKS_KEY_JOIN = "FROM information_schema.key_column_usage AS kcu JOIN information_schema.referential_constraints AS rc ON kcu.constraint_catalog = rc.constraint_catalog AND kcu.constraint_schema = rc.constraint_schema AND kcu.constraint_name = rc.constraint_name JOIN information_schema.key_column_usage AS ccu ON ccu.constraint_catalog = rc.unique_constraint_catalog AND ccu.constraint_schema = rc.unique_constraint_schema AND ccu.constraint_name = rc.unique_constraint_name AND ccu.ordinal_position = kcu.ordinal_position";

export const databricksForeignKeys: TableBuild = (q, schema, table) =>
  `SELECT kcu.column_name, ccu.table_schema, ccu.table_name, ccu.column_name ${DATABRICKS_KEY_JOIN} WHERE kcu.table_catalog = current_catalog() AND kcu.table_schema = ${q.value(schema)} AND kcu.table_name = ${q.value(table)};`;

/** The common head of DuckDB's three key statements; each adds a line feed and its own last line. */
export const DUCKDB_KEY_TEXT = `
WITH foreign_keys AS (
  SELECT
    pk_tc.table_schema AS referenced_table_schema,
    pk_tc.table_name AS referenced_table_name,
    pk_kcu.column_name AS referenced_column_name,
    fk_tc.table_schema AS table_schema,
    fk_tc.table_name AS table_name,
    fk_kcu.column_name AS column_name
  FROM
    information_schema.referential_constraints AS rc
    JOIN information_schema.table_constraints AS fk_tc ON fk_tc.constraint_catalog = rc.constraint_catalog
    AND fk_tc.constraint_schema = rc.constraint_schema
    AND fk_tc.constraint_name = rc.constraint_name
    JOIN information_schema.key_column_usage AS fk_kcu ON fk_kcu.constraint_catalog = rc.constraint_catalog
    AND fk_kcu.constraint_schema = rc.constraint_schema
    AND fk_kcu.constraint_name = rc.constraint_name
    JOIN information_schema.table_constraints AS pk_tc ON pk_tc.constraint_catalog = rc.unique_constraint_catalog
    AND pk_tc.constraint_schema = rc.unique_constraint_schema
    AND pk_tc.constraint_name = rc.unique_constraint_name
    JOIN information_schema.key_column_usage AS pk_kcu ON pk_kcu.constraint_catalog = pk_tc.constraint_catalog
    AND pk_kcu.constraint_schema = pk_tc.constraint_schema
    AND pk_kcu.constraint_name = pk_tc.constraint_name
    AND pk_kcu.ordinal_position = fk_kcu.ordinal_position
  WHERE pk_tc.table_catalog = current_database() AND fk_tc.table_catalog = current_database()
)`;

export const duckdbForeignKeys: TableBuild = (q, schema, table) =>
  `${DUCKDB_KEY_TEXT}\nSELECT column_name, referenced_table_schema, referenced_table_name, referenced_column_name FROM foreign_keys WHERE table_schema = ${q.value(schema)} AND table_name = ${q.value(table)};`;


/** Rows (column, referenced schema, referenced table, referenced column). */

export const sqliteReverse: TableBuild = (q, _schema, table) => `
SELECT
    'main',
    t."name",
    f."from",
    f."to"
FROM
    sqlite_master AS t,
    pragma_foreign_key_list(t.name) AS f
WHERE
    t.type = 'table'
    AND f."table" = ${q.value(table)};`;

export const mysqlReverse: TableBuild = (q, schema, table) => `
SELECT
    table_schema,
    table_name,
    column_name,
    referenced_column_name
FROM
    INFORMATION_SCHEMA.KEY_COLUMN_USAGE
WHERE
    referenced_column_name IS NOT NULL AND 
    referenced_table_schema = ${q.value(schema)} AND 
    referenced_table_name = ${q.value(table)};`;

export const mssqlReverse: TableBuild = (q, schema, table) => `
SELECT
    OBJECT_SCHEMA_NAME(parent_object_id),
    OBJECT_NAME(parent_object_id),
    COL_NAME(parent_object_id, parent_column_id),
    COL_NAME(referenced_object_id, referenced_column_id)
FROM
    sys.foreign_key_columns
WHERE
    OBJECT_SCHEMA_NAME(referenced_object_id) = ${q.value(schema)} AND 
    OBJECT_NAME(referenced_object_id) = ${q.value(table)};`;

/** Rows (referring schema, referring table, referring column, referenced column of this table). */

export const SQLITE_SCHEMA_FOREIGN_KEYS = `
SELECT
    t."name",
    f."from",
    f."table",
    f."to"
FROM
    sqlite_master AS t
    RIGHT JOIN pragma_foreign_key_list(t.name) AS f;`;

export const mysqlSchemaForeignKeys: SchemaBuild = (q, schema) => `
SELECT
    table_name,
    column_name,
    referenced_table_name,
    referenced_column_name
FROM
    INFORMATION_SCHEMA.KEY_COLUMN_USAGE
WHERE
    referenced_table_name IS NOT NULL
    AND referenced_column_name IS NOT NULL
    AND referenced_table_schema = table_schema
    AND table_schema = ${q.value(schema)};`;

export const mssqlSchemaForeignKeys: SchemaBuild = (q, schema) => `
SELECT
    OBJECT_NAME(parent_object_id),
    COL_NAME(parent_object_id, parent_column_id),
    OBJECT_NAME(referenced_object_id),
    COL_NAME(referenced_object_id, referenced_column_id)
FROM
    sys.foreign_key_columns
WHERE
    OBJECT_SCHEMA_NAME(parent_object_id) = OBJECT_SCHEMA_NAME(referenced_object_id)
    AND OBJECT_SCHEMA_NAME(parent_object_id) = ${q.value(schema)};`;

/**
 * How a kind reads the relations of a schema: one statement of rows (table,
 * column, referenced table, referenced column), or (Cloudflare D1) a table
 * list and one key list per table.
 */
export type SchemaForeignKeysSource = { from: "rows"; sql: SchemaBuild } | { from: "per-table" };

export const rows = (sql: SchemaBuild): SchemaForeignKeysSource => ({ from: "rows", sql });

export const sqliteSchemaForeignKeys: SchemaForeignKeysSource = rows(() => SQLITE_SCHEMA_FOREIGN_KEYS);


export const D1_KEY_TABLES = "SELECT name FROM sqlite_master WHERE type = 'table' AND name != '_cf_KV';";
export const d1TableKeysSql = (q: SqlQuoting, table: string) => `SELECT "from", "table", "to" FROM pragma_foreign_key_list(${q.id(table)});`;
