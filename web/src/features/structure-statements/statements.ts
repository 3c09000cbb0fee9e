// The statements that change structure: databases, schemas, tables, columns
// and indexes, per kind (structure-dialects.ts). A kind without the operation
// throws "Unsupported".
// Data types, defaults, check expressions and index conditions are the user's
// own SQL and are written unchanged; names always go through the identifier rule.
import type { DatabaseType } from "../kinds/kinds";
import { UNSUPPORTED, type DeleteTableType, type ForeignKeyAction, type SqlQuoting, type TableEntry } from "../kinds/rows/values";
import { bySqlKind } from "../kinds/modules";

/** Each SQL kind's way of writing the structure statements, read from its kind module. */
export const structureDialects = bySqlKind((pages) => pages.structure);

export interface ForeignKeyDefinition {
  name: string | null; schema: string; table: string; column: string; onUpdate: ForeignKeyAction; onDelete: ForeignKeyAction;
}
export interface ColumnDefinition {
  name: string; datatype: string; defaultValue: string | null; notNull: boolean; unique: boolean; primaryKey: boolean;
  foreignKeys: ForeignKeyDefinition[];
}
export interface CheckDefinition { name: string | null; expression: string }
export interface IndexDefinition { name: string | null; option: { unique: boolean; condition: string | null }; columns: { name: string }[] }
export interface TableDefinition { columns: ColumnDefinition[]; checks: CheckDefinition[]; indexs: IndexDefinition[] }
export interface ColumnChange { name: string; datatype: string; notNull: boolean; unique: boolean; defaultValue: string | null; primaryKey: boolean }

type Escape = Pick<SqlQuoting, "id" | "entry">;

export function createDatabaseSql(type: DatabaseType, q: Escape, name: string): string {
  if (!structureDialects[type].createDatabase) throw UNSUPPORTED;
  return `CREATE DATABASE ${q.id(name)};`;
}

export function createSchemaSql(type: DatabaseType, q: Escape, name: string): string {
  const as = structureDialects[type].schemaAs;
  if (as === null) throw UNSUPPORTED;
  return `CREATE ${as} ${q.id(name)};`;
}

export function renameSchemaSql(type: DatabaseType, q: Escape, name: string, newName: string): string {
  switch (structureDialects[type].renameSchema) {
    case "alter-schema": return `ALTER SCHEMA ${q.id(name)} RENAME TO ${q.id(newName)};`;
    case "rename-database": return `RENAME DATABASE ${q.id(name)} TO ${q.id(newName)};`;
    case "alter-database": return `ALTER DATABASE ${q.id(name)} RENAME TO ${q.id(newName)};`;
    case null: throw UNSUPPORTED;
  }
}

/** A schema dropped as a database takes no CASCADE. */
export function dropSchemaSql(type: DatabaseType, q: Escape, name: string, cascade: boolean): string {
  const as = structureDialects[type].schemaAs;
  if (as === null) throw UNSUPPORTED;
  return as === "SCHEMA" ? `DROP SCHEMA ${q.id(name)}${cascade ? " CASCADE" : ""};` : `DROP DATABASE ${q.id(name)};`;
}

function indexSql(q: Escape, entry: TableEntry, index: IndexDefinition): string {
  const name = index.name === null ? "" : ` ${q.id(index.name)}`;
  const where = index.option.condition === null ? "" : ` WHERE ${index.option.condition}`;
  return `CREATE${index.option.unique ? " UNIQUE" : ""} INDEX${name} ON ${q.entry(entry)}(${index.columns.map((c) => q.id(c.name)).join(",")})${where};`;
}

/** The CREATE TABLE, then one CREATE INDEX per index. */
export function createTableSql(q: Escape, entry: TableEntry, definition: TableDefinition): string[] {
  const parts: string[] = [];
  const columns = definition.columns.map((c) => {
    let text = `${q.id(c.name)} ${c.datatype}`;
    if (c.defaultValue !== null && c.defaultValue !== "") text += ` DEFAULT ${c.defaultValue}`;
    if (c.notNull) text += " NOT NULL";
    if (c.unique) text += " UNIQUE";
    return text;
  });
  if (columns.length > 0) parts.push(columns.join(","));
  const keys = definition.columns.filter((c) => c.primaryKey).map((c) => q.id(c.name));
  if (keys.length > 0) parts.push(`PRIMARY KEY (${keys.join(",")})`);
  const foreign = definition.columns.flatMap((c) => c.foreignKeys.map((fk) => {
    let text = fk.name === null ? "" : `CONSTRAINT ${q.id(fk.name)} `;
    text += `FOREIGN KEY (${q.id(c.name)}) REFERENCES ${q.entry({ schema: fk.schema, table: fk.table })} (${q.id(fk.column)})`;
    if (fk.onUpdate !== "NO ACTION") text += ` ON UPDATE ${fk.onUpdate}`;
    if (fk.onDelete !== "NO ACTION") text += ` ON DELETE ${fk.onDelete}`;
    return text;
  }));
  if (foreign.length > 0) parts.push(foreign.join(","));
  const checks = definition.checks.map((c) => (c.name === null ? `CHECK (${c.expression})` : `CONSTRAINT ${q.id(c.name)} CHECK (${c.expression})`));
  if (checks.length > 0) parts.push(checks.join(","));
  return [`CREATE TABLE ${q.entry(entry)} (${parts.join(",")});`, ...definition.indexs.map((i) => indexSql(q, entry, i))];
}

export function duplicateTableSql(type: DatabaseType, q: Escape, entry: TableEntry, newName: string, withData: boolean): string {
  // Names are written first: a name the kind cannot write is refused before the operation.
  const from = q.entry(entry);
  const to = q.entry({ schema: entry.schema, table: newName });
  const copy = structureDialects[type].duplicateTable;
  if (copy === null) throw UNSUPPORTED;
  return (withData ? copy.withData : copy.structureOnly)(to, from);
}

export function deleteTableSql(q: Escape, entry: TableEntry, kind: DeleteTableType, cascade: boolean): string {
  const e = q.entry(entry);
  if (kind === "Delete") return `DELETE FROM ${e};`;
  return `${kind === "Drop" ? "DROP" : "TRUNCATE"} TABLE ${e}${cascade ? " CASCADE" : ""};`;
}

/** A text between single quotes with each quote inside doubled. */
const quoted = (text: string) => `'${text.replaceAll("'", "''")}'`;

export function renameTableSql(type: DatabaseType, q: Escape, entry: TableEntry, newName: string): string {
  switch (structureDialects[type].renameTable) {
    case "rename-table": return `RENAME TABLE ${q.entry(entry)} TO ${q.entry({ schema: entry.schema, table: newName })};`;
    case "sp-rename": return `SP_RENAME ${quoted(q.entry(entry))}, ${q.id(newName)};`;
    case "alter-table": return `ALTER TABLE ${q.entry(entry)} RENAME TO ${q.id(newName)};`;
  }
}

export function moveTableSql(type: DatabaseType, q: Escape, table: string, from: string, to: string): string {
  const t = q.id(table), f = q.id(from), s = q.id(to);
  switch (structureDialects[type].moveTable) {
    case "set-schema": return `ALTER TABLE ${f}.${t} SET SCHEMA ${s};`;
    case "alter-rename": return `ALTER TABLE ${f}.${t} RENAME ${s}.${t};`;
    case "transfer": return `ALTER SCHEMA ${s} TRANSFER ${f}.${t};`;
    case "rename-table": return `RENAME TABLE ${f}.${t} TO ${s}.${t};`;
    case null: throw UNSUPPORTED;
  }
}

export function addTableColumnSQL(type: DatabaseType, q: Escape, entry: TableEntry, column: ColumnChange): string {
  let text = `ALTER TABLE ${q.entry(entry)} ${structureDialects[type].columnsAsSqlServer ? "ADD" : "ADD COLUMN"} ${q.id(column.name)} ${column.datatype}`;
  if (column.notNull) text += " NOT NULL";
  if (column.unique) text += " UNIQUE";
  if (column.defaultValue !== null) text += ` DEFAULT ${column.defaultValue}`;
  if (column.primaryKey) text += " PRIMARY KEY";
  return `${text};`;
}

export const dropTableColumnSQL = (q: Escape, entry: TableEntry, name: string): string =>
  `ALTER TABLE ${q.entry(entry)} DROP COLUMN ${q.id(name)};`;

export function renameTableColumnSQL(type: DatabaseType, q: Escape, entry: TableEntry, name: string, newName: string): string {
  if (structureDialects[type].columnsAsSqlServer) return `SP_RENAME ${quoted(`${q.id(entry.schema)}.${q.id(entry.table)}.${q.id(name)}`)}, ${q.id(newName)}, 'COLUMN';`;
  return `ALTER TABLE ${q.entry(entry)} RENAME COLUMN ${q.id(name)} TO ${q.id(newName)};`;
}

export const addTableIndexSQL = (q: Escape, entry: TableEntry, index: IndexDefinition): string => indexSql(q, entry, index);

export function dropTableIndexSQL(type: DatabaseType, q: Escape, entry: TableEntry, name: string): string {
  const i = q.id(name);
  switch (structureDialects[type].dropIndex) {
    case "drop-index": return `DROP INDEX ${i};`;
    case "drop-schema-index": return `DROP INDEX ${q.id(entry.schema)}.${i};`;
    case "alter-table": return `ALTER TABLE ${q.entry(entry)} DROP INDEX ${i};`;
    case "drop-on-table": return `DROP INDEX ${i} ON ${q.entry(entry)};`;
    case "drop-search-index": return `DROP SEARCH INDEX ${i} ON ${q.entry(entry)};`;
    case null: throw UNSUPPORTED;
  }
}

export function renameTableIndexSQL(type: DatabaseType, q: Escape, entry: TableEntry, name: string, newName: string): string {
  if (!structureDialects[type].renameIndex) throw UNSUPPORTED;
  return `ALTER INDEX ${q.id(entry.schema)}.${q.id(name)} RENAME TO ${q.id(newName)};`;
}
