// One row per SQL kind: how it writes each structure statement. A null field is
// an operation the kind does not have; its builder throws "Unsupported".
import type { DatabaseType } from "../dialect/kinds";

/** A duplicated table's statement from the quoted new and old table references. */
export type DuplicateStatement = (to: string, from: string) => string;

export interface StructureDialect {
  /** CREATE DATABASE is offered. */
  createDatabase: boolean;
  /** The word a schema is created and dropped as: CREATE SCHEMA or CREATE DATABASE. */
  schemaAs: "SCHEMA" | "DATABASE" | null;
  /** ALTER SCHEMA … RENAME TO, RENAME DATABASE … TO, or ALTER DATABASE … RENAME TO. */
  renameSchema: "alter-schema" | "rename-database" | "alter-database" | null;
  /** The statements that copy a table with its rows and without them. */
  duplicateTable: { withData: DuplicateStatement; structureOnly: DuplicateStatement } | null;
  /** RENAME TABLE … TO …, SQL Server's SP_RENAME, or ALTER TABLE … RENAME TO. */
  renameTable: "rename-table" | "sp-rename" | "alter-table";
  /** ALTER TABLE … SET SCHEMA, ALTER TABLE … RENAME, ALTER SCHEMA … TRANSFER, or RENAME TABLE. */
  moveTable: "set-schema" | "alter-rename" | "transfer" | "rename-table" | null;
  /** SQL Server adds a column with ADD and renames it with SP_RENAME. */
  columnsAsSqlServer: boolean;
  /**
   * DROP INDEX i, DROP INDEX schema.i, ALTER TABLE … DROP INDEX i, DROP INDEX i ON table,
   * or DROP SEARCH INDEX i ON table.
   */
  dropIndex: "drop-index" | "drop-schema-index" | "alter-table" | "drop-on-table" | "drop-search-index" | null;
  /** ALTER INDEX schema.i RENAME TO. */
  renameIndex: boolean;
}

const copy = (withData: DuplicateStatement, structureOnly: DuplicateStatement) => ({ withData, structureOnly });
const asSelect: DuplicateStatement = (to, from) => `CREATE TABLE ${to} AS SELECT * FROM ${from};`;
const asSelectNone: DuplicateStatement = (to, from) => `CREATE TABLE ${to} AS SELECT * FROM ${from} LIMIT 0;`;
const asTable: DuplicateStatement = (to, from) => `CREATE TABLE ${to} AS TABLE ${from};`;
const like: DuplicateStatement = (to, from) => `CREATE TABLE ${to} LIKE ${from};`;

const none: StructureDialect = {
  createDatabase: false, schemaAs: null, renameSchema: null, duplicateTable: null, renameTable: "alter-table", moveTable: null,
  columnsAsSqlServer: false, dropIndex: null, renameIndex: false,
};

const sqlite: StructureDialect = { ...none, duplicateTable: copy(asSelect, asSelectNone), dropIndex: "drop-index" };

const postgres: StructureDialect = {
  ...none, createDatabase: true, schemaAs: "SCHEMA", renameSchema: "alter-schema",
  duplicateTable: copy(asTable, (to, from) => `CREATE TABLE ${to} AS TABLE ${from} WITH NO DATA;`),
  moveTable: "set-schema", dropIndex: "drop-schema-index", renameIndex: true,
};

const mysql: StructureDialect = {
  ...none, createDatabase: true, schemaAs: "SCHEMA", renameTable: "rename-table", moveTable: "alter-rename", dropIndex: "alter-table",
};

const clickhouse: StructureDialect = {
  ...none, createDatabase: true, schemaAs: "DATABASE", renameSchema: "rename-database", renameTable: "rename-table", moveTable: "rename-table",
};

const presto: StructureDialect = {
  ...none, createDatabase: true, schemaAs: "SCHEMA", renameSchema: "alter-schema",
  duplicateTable: copy(asSelect, (to, from) => `CREATE TABLE ${to} (LIKE ${from});`),
};

export const structureDialects: Readonly<Record<DatabaseType, StructureDialect>> = {
  SQLite: sqlite,
  SQLCipher: sqlite,
  PostgreSQL: postgres,
  PGlite: postgres,
  CockroachDB: postgres,
  QuestDB: { ...none, renameTable: "rename-table" },
  MySQL: { ...mysql, duplicateTable: copy(asTable, like) },
  MariaDB: { ...mysql, duplicateTable: copy((to, from) => `CREATE TABLE ${to} SELECT * FROM ${from};`, like) },
  "Manticore Search": { ...none, duplicateTable: copy((to, from) => `CREATE TABLE ${to} LIKE ${from} WITH DATA;`, like) },
  MSSQL: {
    ...none, createDatabase: true, schemaAs: "SCHEMA",
    duplicateTable: copy((to, from) => `SELECT * INTO ${to} FROM ${from};`, (to, from) => `SELECT * INTO ${to} FROM ${from} WHERE 0 = 1;`),
    renameTable: "sp-rename", moveTable: "transfer", columnsAsSqlServer: true, dropIndex: "drop-on-table",
  },
  ClickHouse: clickhouse,
  chDB: clickhouse,
  Databend: { ...none, createDatabase: true, schemaAs: "DATABASE", renameSchema: "alter-database", duplicateTable: copy(asSelect, like) },
  BigQuery: { ...none, createDatabase: true, schemaAs: "DATABASE", duplicateTable: copy(asSelect, like), dropIndex: "drop-search-index" },
  Trino: presto,
  Presto: presto,
  Databricks: { ...none, createDatabase: true, schemaAs: "SCHEMA", duplicateTable: copy(asSelect, like) },
  DuckDB: { ...none, schemaAs: "SCHEMA", duplicateTable: copy(asTable, asSelectNone), dropIndex: "drop-schema-index" },
  Turso: sqlite,
  Rqlite: sqlite,
  Korvanta: sqlite,
  "Cloudflare D1": sqlite,
  "Workers Analytics Engine": { ...none, renameTable: "rename-table" },
  "R2 SQL": { ...none, renameTable: "rename-table" },
};
