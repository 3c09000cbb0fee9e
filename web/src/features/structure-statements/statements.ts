// The statements that change structure: databases, schemas, tables, columns
// and indexes, per kind. A kind without the operation throws "Unsupported".
// Data types, defaults, check expressions and index conditions are the user's
// own SQL and are written unchanged; names always go through the identifier rule.
import type { SqlEscaper } from "../dialect/escaper";
import type { DatabaseType } from "../dialect/kinds";
import { UNSUPPORTED, type DeleteTableType, type ForeignKeyAction, type TableEntry } from "../dialect/values";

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

type Escape = Pick<SqlEscaper, "id" | "entry">;
const has = (kinds: readonly DatabaseType[], type: DatabaseType) => kinds.includes(type);

const SQLITE: readonly DatabaseType[] = ["SQLite", "SQLCipher", "Turso", "Rqlite", "Korvanta"];
const PG: readonly DatabaseType[] = ["PostgreSQL", "PGlite", "CockroachDB"];
const MYSQL: readonly DatabaseType[] = ["MySQL", "MariaDB"];
const CH: readonly DatabaseType[] = ["ClickHouse", "chDB"];
const PRESTO: readonly DatabaseType[] = ["Presto", "Trino"];

export function createDatabaseSql(type: DatabaseType, q: Escape, name: string): string {
  if (!has([...PG, ...MYSQL, "MSSQL", ...CH, "Databend", "Databricks", "BigQuery", ...PRESTO], type)) throw UNSUPPORTED;
  return `CREATE DATABASE ${q.id(name)};`;
}

export function createSchemaSql(type: DatabaseType, q: Escape, name: string): string {
  if (has([...PG, ...MYSQL, "MSSQL", "DuckDB", "Databricks", ...PRESTO], type)) return `CREATE SCHEMA ${q.id(name)};`;
  if (has([...CH, "Databend", "BigQuery"], type)) return `CREATE DATABASE ${q.id(name)};`;
  throw UNSUPPORTED;
}

export function renameSchemaSql(type: DatabaseType, q: Escape, name: string, newName: string): string {
  if (has([...PG, ...PRESTO], type)) return `ALTER SCHEMA ${q.id(name)} RENAME TO ${q.id(newName)};`;
  if (has(CH, type)) return `RENAME DATABASE ${q.id(name)} TO ${q.id(newName)};`;
  if (type === "Databend") return `ALTER DATABASE ${q.id(name)} RENAME TO ${q.id(newName)};`;
  throw UNSUPPORTED;
}

export function dropSchemaSql(type: DatabaseType, q: Escape, name: string, cascade: boolean): string {
  if (has([...PG, "DuckDB", ...MYSQL, "MSSQL", "Databricks", ...PRESTO], type)) return `DROP SCHEMA ${q.id(name)}${cascade ? " CASCADE" : ""};`;
  if (has([...CH, "Databend", "BigQuery"], type)) return `DROP DATABASE ${q.id(name)};`;
  throw UNSUPPORTED;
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
  const from = q.entry(entry);
  const to = q.entry({ schema: entry.schema, table: newName });
  const pick = (data: string, structure: string) => (withData ? data : structure);
  if (has([...SQLITE, "Cloudflare D1"], type)) return pick(`CREATE TABLE ${to} AS SELECT * FROM ${from};`, `CREATE TABLE ${to} AS SELECT * FROM ${from} LIMIT 0;`);
  if (type === "DuckDB") return pick(`CREATE TABLE ${to} AS TABLE ${from};`, `CREATE TABLE ${to} AS SELECT * FROM ${from} LIMIT 0;`);
  if (has(PG, type)) return pick(`CREATE TABLE ${to} AS TABLE ${from};`, `CREATE TABLE ${to} AS TABLE ${from} WITH NO DATA;`);
  if (type === "MySQL") return pick(`CREATE TABLE ${to} AS TABLE ${from};`, `CREATE TABLE ${to} LIKE ${from};`);
  if (type === "MariaDB") return pick(`CREATE TABLE ${to} SELECT * FROM ${from};`, `CREATE TABLE ${to} LIKE ${from};`);
  if (type === "MSSQL") return pick(`SELECT * INTO ${to} FROM ${from};`, `SELECT * INTO ${to} FROM ${from} WHERE 0 = 1;`);
  if (has(["Databend", "Databricks", "BigQuery"], type)) return pick(`CREATE TABLE ${to} AS SELECT * FROM ${from};`, `CREATE TABLE ${to} LIKE ${from};`);
  if (has(PRESTO, type)) return pick(`CREATE TABLE ${to} AS SELECT * FROM ${from};`, `CREATE TABLE ${to} (LIKE ${from});`);
  if (type === "Manticore Search") return pick(`CREATE TABLE ${to} LIKE ${from} WITH DATA;`, `CREATE TABLE ${to} LIKE ${from};`);
  throw UNSUPPORTED;
}

export function deleteTableSql(q: Escape, entry: TableEntry, kind: DeleteTableType, cascade: boolean): string {
  const e = q.entry(entry);
  if (kind === "Delete") return `DELETE FROM ${e};`;
  return `${kind === "Drop" ? "DROP" : "TRUNCATE"} TABLE ${e}${cascade ? " CASCADE" : ""};`;
}

/** A text between single quotes with each quote inside doubled. */
const quoted = (text: string) => `'${text.replaceAll("'", "''")}'`;

export function renameTableSql(type: DatabaseType, q: Escape, entry: TableEntry, newName: string): string {
  if (has([...MYSQL, ...CH, "QuestDB", "Workers Analytics Engine", "R2 SQL"], type)) {
    return `RENAME TABLE ${q.entry(entry)} TO ${q.entry({ schema: entry.schema, table: newName })};`;
  }
  if (type === "MSSQL") return `SP_RENAME ${quoted(q.entry(entry))}, ${q.id(newName)};`;
  return `ALTER TABLE ${q.entry(entry)} RENAME TO ${q.id(newName)};`;
}

export function moveTableSql(type: DatabaseType, q: Escape, table: string, from: string, to: string): string {
  const t = q.id(table), f = q.id(from), s = q.id(to);
  if (has(PG, type)) return `ALTER TABLE ${f}.${t} SET SCHEMA ${s};`;
  if (has(MYSQL, type)) return `ALTER TABLE ${f}.${t} RENAME ${s}.${t};`;
  if (type === "MSSQL") return `ALTER SCHEMA ${s} TRANSFER ${f}.${t};`;
  if (has(CH, type)) return `RENAME TABLE ${f}.${t} TO ${s}.${t};`;
  throw UNSUPPORTED;
}

export function addTableColumnSQL(type: DatabaseType, q: Escape, entry: TableEntry, column: ColumnChange): string {
  let text = `ALTER TABLE ${q.entry(entry)} ${type === "MSSQL" ? "ADD" : "ADD COLUMN"} ${q.id(column.name)} ${column.datatype}`;
  if (column.notNull) text += " NOT NULL";
  if (column.unique) text += " UNIQUE";
  if (column.defaultValue !== null) text += ` DEFAULT ${column.defaultValue}`;
  if (column.primaryKey) text += " PRIMARY KEY";
  return `${text};`;
}

export const dropTableColumnSQL = (q: Escape, entry: TableEntry, name: string): string =>
  `ALTER TABLE ${q.entry(entry)} DROP COLUMN ${q.id(name)};`;

export function renameTableColumnSQL(type: DatabaseType, q: Escape, entry: TableEntry, name: string, newName: string): string {
  if (type === "MSSQL") return `SP_RENAME ${quoted(`${q.id(entry.schema)}.${q.id(entry.table)}.${q.id(name)}`)}, ${q.id(newName)}, 'COLUMN';`;
  return `ALTER TABLE ${q.entry(entry)} RENAME COLUMN ${q.id(name)} TO ${q.id(newName)};`;
}

export const addTableIndexSQL = (q: Escape, entry: TableEntry, index: IndexDefinition): string => indexSql(q, entry, index);

export function dropTableIndexSQL(type: DatabaseType, q: Escape, entry: TableEntry, name: string): string {
  const i = q.id(name);
  if (has([...SQLITE, "Cloudflare D1"], type)) return `DROP INDEX ${i};`;
  if (has([...PG, "DuckDB"], type)) return `DROP INDEX ${q.id(entry.schema)}.${i};`;
  if (has(MYSQL, type)) return `ALTER TABLE ${q.entry(entry)} DROP INDEX ${i};`;
  if (type === "MSSQL") return `DROP INDEX ${i} ON ${q.entry(entry)};`;
  if (type === "BigQuery") return `DROP SEARCH INDEX ${i} ON ${q.entry(entry)};`;
  throw UNSUPPORTED;
}

export function renameTableIndexSQL(type: DatabaseType, q: Escape, entry: TableEntry, name: string, newName: string): string {
  if (!has(PG, type)) throw UNSUPPORTED;
  return `ALTER INDEX ${q.id(entry.schema)}.${q.id(name)} RENAME TO ${q.id(newName)};`;
}
