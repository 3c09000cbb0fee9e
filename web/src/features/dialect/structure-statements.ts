// Statements that change structure from the schema tree: databases, schemas,
// and dropping, emptying, renaming and moving tables. A kind without the
// operation throws "Unsupported" (callers hide the item first).
import type { SqlEscaper } from "./escaper";
import { clickhouseFamily, mysqlFamily, postgresFamily, prestoFamily, type DatabaseType } from "./kinds";
import { UNSUPPORTED, type DeleteTableType, type TableEntry } from "./values";

const among = (type: DatabaseType, ...groups: readonly (readonly DatabaseType[] | DatabaseType)[]) =>
  groups.some((g) => (typeof g === "string" ? g === type : g.includes(type)));

export function createDatabaseSql(q: SqlEscaper, type: DatabaseType, name: string): string {
  if (!among(type, postgresFamily, mysqlFamily, "MSSQL", clickhouseFamily, "Databend", "Databricks", "BigQuery", prestoFamily)) throw UNSUPPORTED;
  return `CREATE DATABASE ${q.id(name)};`;
}

export function createSchemaSql(q: SqlEscaper, type: DatabaseType, name: string): string {
  if (among(type, postgresFamily, mysqlFamily, "MSSQL", "DuckDB", "Databricks", prestoFamily)) return `CREATE SCHEMA ${q.id(name)};`;
  if (among(type, clickhouseFamily, "Databend", "BigQuery")) return `CREATE DATABASE ${q.id(name)};`;
  throw UNSUPPORTED;
}

export function renameSchemaSql(q: SqlEscaper, type: DatabaseType, name: string, newName: string): string {
  if (among(type, postgresFamily, prestoFamily)) return `ALTER SCHEMA ${q.id(name)} RENAME TO ${q.id(newName)};`;
  if (among(type, clickhouseFamily)) return `RENAME DATABASE ${q.id(name)} TO ${q.id(newName)};`;
  if (type === "Databend") return `ALTER DATABASE ${q.id(name)} RENAME TO ${q.id(newName)};`;
  throw UNSUPPORTED;
}

export function dropSchemaSql(q: SqlEscaper, type: DatabaseType, name: string, cascade: boolean): string {
  if (among(type, postgresFamily, "DuckDB", mysqlFamily, "MSSQL", "Databricks", prestoFamily)) {
    return `DROP SCHEMA ${q.id(name)}${cascade ? " CASCADE" : ""};`;
  }
  if (among(type, clickhouseFamily, "Databend", "BigQuery")) return `DROP DATABASE ${q.id(name)};`;
  throw UNSUPPORTED;
}

export function deleteTableSql(q: SqlEscaper, entry: TableEntry, kind: DeleteTableType, cascade: boolean): string {
  switch (kind) {
    case "Drop": return `DROP TABLE ${q.entry(entry)}${cascade ? " CASCADE" : ""};`;
    case "Truncate": return `TRUNCATE TABLE ${q.entry(entry)}${cascade ? " CASCADE" : ""};`;
    case "Delete": return `DELETE FROM ${q.entry(entry)};`;
  }
}

export function renameTableSql(q: SqlEscaper, type: DatabaseType, entry: TableEntry, newName: string): string {
  if (among(type, mysqlFamily, clickhouseFamily, "QuestDB", "Workers Analytics Engine", "R2 SQL")) {
    return `RENAME TABLE ${q.entry(entry)} TO ${q.entry({ schema: entry.schema, table: newName })};`;
  }
  if (type === "MSSQL") return `SP_RENAME '${q.entry(entry).replaceAll("'", "''")}', ${q.id(newName)};`;
  return `ALTER TABLE ${q.entry(entry)} RENAME TO ${q.id(newName)};`;
}

export function moveTableSql(q: SqlEscaper, type: DatabaseType, table: string, from: string, to: string): string {
  const source = `${q.id(from)}.${q.id(table)}`;
  if (among(type, postgresFamily)) return `ALTER TABLE ${source} SET SCHEMA ${q.id(to)};`;
  if (among(type, mysqlFamily)) return `ALTER TABLE ${source} RENAME ${q.id(to)}.${q.id(table)};`;
  if (type === "MSSQL") return `ALTER SCHEMA ${q.id(to)} TRANSFER ${source};`;
  if (among(type, clickhouseFamily)) return `RENAME TABLE ${source} TO ${q.id(to)}.${q.id(table)};`;
  throw UNSUPPORTED;
}
