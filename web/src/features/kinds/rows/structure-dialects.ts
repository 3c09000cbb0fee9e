// How an SQL kind writes each structure statement: the row's shape, its pieces
// and the rows several kind modules share. A null field is an operation the
// kind does not have; its builder throws "Unsupported".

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

export const copy = (withData: DuplicateStatement, structureOnly: DuplicateStatement) => ({ withData, structureOnly });
export const asSelect: DuplicateStatement = (to, from) => `CREATE TABLE ${to} AS SELECT * FROM ${from};`;
export const asSelectNone: DuplicateStatement = (to, from) => `CREATE TABLE ${to} AS SELECT * FROM ${from} LIMIT 0;`;
export const asTable: DuplicateStatement = (to, from) => `CREATE TABLE ${to} AS TABLE ${from};`;
export const like: DuplicateStatement = (to, from) => `CREATE TABLE ${to} LIKE ${from};`;

export const none: StructureDialect = {
  createDatabase: false, schemaAs: null, renameSchema: null, duplicateTable: null, renameTable: "alter-table", moveTable: null,
  columnsAsSqlServer: false, dropIndex: null, renameIndex: false,
};

export const sqlite: StructureDialect = { ...none, duplicateTable: copy(asSelect, asSelectNone), dropIndex: "drop-index" };

export const postgres: StructureDialect = {
  ...none, createDatabase: true, schemaAs: "SCHEMA", renameSchema: "alter-schema",
  duplicateTable: copy(asTable, (to, from) => `CREATE TABLE ${to} AS TABLE ${from} WITH NO DATA;`),
  moveTable: "set-schema", dropIndex: "drop-schema-index", renameIndex: true,
};

export const mysql: StructureDialect = {
  ...none, createDatabase: true, schemaAs: "SCHEMA", renameTable: "rename-table", moveTable: "alter-rename", dropIndex: "alter-table",
};

export const clickhouse: StructureDialect = {
  ...none, createDatabase: true, schemaAs: "DATABASE", renameSchema: "rename-database", renameTable: "rename-table", moveTable: "rename-table",
};

export const presto: StructureDialect = {
  ...none, createDatabase: true, schemaAs: "SCHEMA", renameSchema: "alter-schema",
  duplicateTable: copy(asSelect, (to, from) => `CREATE TABLE ${to} (LIKE ${from});`),
};

