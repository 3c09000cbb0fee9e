// The statements that read indexes that the kind modules pick: rows (index,
// unique flag, column) of one table, and rows (table, index, unique flag,
// column) of a schema. Kinds that name none answer empty without a statement.
import type { SqlQuoting } from "./values";

type TableBuild = (q: SqlQuoting, schema: string, table: string) => string;
type SchemaBuild = (q: SqlQuoting, schema: string) => string;

export const sqliteTable: TableBuild = (q, _schema, table) => `
SELECT
    l.name AS index_name,
    l."unique" AS is_unique,
    i.name AS column_name
FROM 
    pragma_index_list(${q.value(table)}) as l, 
    pragma_index_info(l.name) as i;`;

export const mysqlTable: TableBuild = (q, schema, table) => `
SELECT
    index_name,
    IF(non_unique = 1, 0, 1),
    column_name
FROM
    INFORMATION_SCHEMA.STATISTICS
WHERE
    table_schema = ${q.value(schema)}
    AND table_name = ${q.value(table)}
ORDER BY
    seq_in_index;`;

// Partitioned tables (relkind 'p') carry indexes of their own too.
export const pgTable: TableBuild = (q, schema, table) => `
SELECT
    i.relname,
    CASE
        ix.indisunique
        WHEN TRUE THEN 1
        ELSE 0
    END,
    a.attname
FROM
    pg_class t,
    pg_class i,
    pg_index ix,
    pg_attribute a,
    pg_namespace n
WHERE
    t.oid = ix.indrelid
    AND i.oid = ix.indexrelid
    AND a.attrelid = t.oid
    AND a.attnum = ANY(ix.indkey)
    AND t.relkind IN ('r', 'p')
    AND t.relname = ${q.value(table)}
    AND n.nspname = ${q.value(schema)}
    AND t.relnamespace = n.oid
ORDER BY
    array_position(ix.indkey, a.attnum);`;

export const mssqlTable: TableBuild = (q, schema, table) => `
SELECT
    i.name,
    IIF(i.is_unique = 1, 1, 0),
    c.name AS column_name
FROM
    sys.indexes i
    INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id
    AND i.index_id = ic.index_id
    INNER JOIN sys.columns c ON ic.object_id = c.object_id
    AND ic.column_id = c.column_id
    INNER JOIN sys.tables t ON i.object_id = t.object_id
WHERE
    t.name = ${q.value(table)} AND SCHEMA_NAME(t.schema_id) = ${q.value(schema)};`;

export const bigqueryTable: TableBuild = (q, schema, table) =>
  `SELECT index_name, 0, index_column_name FROM ${q.id(schema)}.INFORMATION_SCHEMA.SEARCH_INDEX_COLUMNS WHERE table_name = ${q.value(table)};`;

export const SQLITE_SCHEMA_INDEXES = `
SELECT
    m.tbl_name AS table_name,
    l.name AS index_name,
    l."unique" AS is_unqiue,
    i.name AS column_name
FROM
    sqlite_master AS m
    JOIN pragma_index_list(m.tbl_name) AS l
    JOIN pragma_index_info(l.name) AS i ON m.type = 'table';`;

// The schema is compared by name: a cast of the name to regnamespace would
// read it as an identifier, folding case and failing on names that need quotes.
export const pgSchema: SchemaBuild = (q, schema) => `
SELECT
    t.relname AS table_name,
    i.relname AS index_name,
    CASE
        WHEN ix.indisunique THEN 1
        ELSE 0
    END AS is_unique,
    a.attname AS column_name
FROM
    pg_class t
    JOIN pg_index ix ON t.oid = ix.indrelid
    JOIN pg_class i ON ix.indexrelid = i.oid
    JOIN pg_attribute a ON t.oid = a.attrelid
    AND a.attnum = ANY(ix.indkey)
WHERE
    t.relkind IN ('r', 'p')
    AND t.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = ${q.value(schema)})
ORDER BY
    t.relname, i.relname, array_position(ix.indkey, a.attnum);`;

export const mysqlSchema: SchemaBuild = (q, schema) => `
SELECT
    table_name,
    index_name,
    IF(non_unique = 1, 0, 1),
    column_name
FROM
    INFORMATION_SCHEMA.STATISTICS
WHERE
    table_schema = ${q.value(schema)}
ORDER BY
    seq_in_index;`;

export const mssqlSchema: SchemaBuild = (q, schema) => `
SELECT
    t.name,
    i.name,
    IIF(i.is_unique = 1, 1, 0),
    c.name AS column_name
FROM
    sys.indexes i
    INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id
    AND i.index_id = ic.index_id
    INNER JOIN sys.columns c ON ic.object_id = c.object_id
    AND ic.column_id = c.column_id
    INNER JOIN sys.tables t ON i.object_id = t.object_id
WHERE
     SCHEMA_NAME(t.schema_id) = ${q.value(schema)};`;



export const sqliteSchema: SchemaBuild = () => SQLITE_SCHEMA_INDEXES;

