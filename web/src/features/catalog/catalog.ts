// Reading the open connection's catalog: databases, schemas and the tables map,
// folded from rows addressed by position.
import type { DatabaseType } from "../kinds/kinds";
import type { SqlQuoting, TableType } from "../kinds/rows/values";
import { columnsSource, databasesSql, schemasSource, tablesSource } from "./by-kind";

export type Rows = readonly (readonly unknown[])[];
type Select = (sql: string) => Promise<Rows>;

/** What the catalog readers need of the page's client. */
export interface CatalogSource { type: DatabaseType; escape: SqlQuoting; select: Select }

export interface DatabaseList { current: string; items: string[] }
export interface SchemaList { currentSchema: string; schemas: string[] }
export interface TableItem { name: string; type: TableType }
export type TablesMap = Record<string, TableItem[]>;

/** A cell as text; null (and a missing cell) is the empty text. */
export const text = (cell: unknown): string => (cell === null || cell === undefined ? "" : String(cell));
export const tableType = (cell: unknown): TableType => (cell === "view" ? "view" : "table");

/** (current, name) rows: the first row's first cell, and every row's second cell. */
export function foldCurrentAndNames(rows: Rows): { current: string; names: string[] } {
  return { current: text(rows[0]?.[0]), names: rows.map((r) => text(r[1])) };
}

export async function databases(c: CatalogSource): Promise<DatabaseList | undefined> {
  const sql = databasesSql[c.type];
  if (sql === null) return undefined;
  const { current, names } = foldCurrentAndNames(await c.select(sql));
  return { current, items: names };
}

export async function schemas(c: CatalogSource): Promise<SchemaList> {
  const source = schemasSource[c.type];
  switch (source.from) {
    case "none": return { currentSchema: "", schemas: [] };
    case "r2": return { currentSchema: "default", schemas: (await c.select("SHOW NAMESPACES;")).map((r) => text(r[0])) };
    case "rows": {
      const { current, names } = foldCurrentAndNames(await c.select(source.sql));
      return { currentSchema: current, schemas: names };
    }
  }
}

/** (schema, table or null, type) rows; a schema is a key from its first row on, a null table adds nothing. */
export function foldJoinedTables(rows: Rows): TablesMap {
  const map: TablesMap = {};
  for (const [schema, table, type] of rows) {
    const key = text(schema);
    // Own properties only: a schema named "__proto__" or "constructor" is a key like any other.
    if (!Object.prototype.hasOwnProperty.call(map, key)) Object.defineProperty(map, key, { value: [], enumerable: true, writable: true, configurable: true });
    if (table !== null && table !== undefined) map[key]!.push({ name: text(table), type: tableType(type) });
  }
  return map;
}

const single = (key: string, items: TableItem[]): TablesMap => {
  const map: TablesMap = {};
  Object.defineProperty(map, key, { value: items, enumerable: true, writable: true, configurable: true });
  return map;
};

export async function tables(c: CatalogSource): Promise<TablesMap> {
  const source = tablesSource[c.type];
  switch (source.from) {
    case "named":
      return single(source.key, (await c.select(source.sql)).map((r) => ({ name: text(r[0]), type: tableType(r[1]) })));
    case "listed":
      return single(source.key, (await c.select(source.sql)).map((r) => ({ name: text(r[0]), type: "table" as const })));
    case "joined":
      return foldJoinedTables(await c.select(source.sql));
    case "r2": {
      const namespaces = (await c.select("SHOW NAMESPACES;")).map((r) => text(r[0]));
      const lists = await Promise.all(namespaces.map((ns) => c.select(`SHOW TABLES IN ${c.escape.id(ns)};`)));
      return foldPerKey(namespaces, lists.map((rows) => rows.map((r) => ({ name: text(r[0]), type: "table" as const }))));
    }
    case "bigquery": {
      const datasets = (await databases(c))?.items ?? [];
      const lists = await Promise.all(datasets.map((ds) => c.select(
        `SELECT table_name, IF(table_type = 'VIEW', 'view', 'table') FROM ${c.escape.id(ds)}.INFORMATION_SCHEMA.TABLES ORDER BY table_name;`)));
      return foldPerKey(datasets, lists.map((rows) => rows.map((r) => ({ name: text(r[0]), type: tableType(r[1]) }))));
    }
  }
}

function foldPerKey(keys: readonly string[], lists: readonly TableItem[][]): TablesMap {
  const map: TablesMap = {};
  keys.forEach((key, i) => {
    const existing = Object.prototype.hasOwnProperty.call(map, key) ? map[key]! : [];
    Object.defineProperty(map, key, { value: [...existing, ...lists[i]!], enumerable: true, writable: true, configurable: true });
  });
  return map;
}

export interface ColumnInfo { name: string; datatype: string; notNull: boolean; defaultValue: string | null; primaryKey: boolean }

/** A flag cell: anything but a zero number, a zero 64-bit integer, the text "0", false (or no value) is set. */
export function flag(cell: unknown): boolean {
  return !(cell === 0 || cell === 0n || cell === "0" || cell === false || cell === null || cell === undefined);
}

export const WORKERS_ANALYTICS_COLUMNS: readonly [string, string][] = [
  ["dataset", "string"], ["timestamp", "DateTime"], ["_sample_interval", "integer"], ["index1", "string"],
  ...Array.from({ length: 20 }, (_, i): [string, string] => [`blob${i + 1}`, "string"]),
  ...Array.from({ length: 20 }, (_, i): [string, string] => [`double${i + 1}`, "double"]),
];

export function foldColumns(rows: Rows): ColumnInfo[] {
  return rows.map((r) => ({
    name: text(r[0]), datatype: text(r[1]), notNull: flag(r[2]),
    defaultValue: r[3] === null || r[3] === undefined ? null : String(r[3]), primaryKey: flag(r[4]),
  }));
}

export async function tableColumnsInfo(c: CatalogSource, schema: string, table: string): Promise<ColumnInfo[]> {
  const source = columnsSource[c.type];
  switch (source.from) {
    case "rows": return foldColumns(await c.select(source.sql(c.escape, schema, table)));
    case "describe":
      return (await c.select(source.sql(c.escape, schema, table))).map((r) => ({
        name: text(r[0]), datatype: text(r[1]), notNull: source.notNullCell && r[2] === "true", defaultValue: null, primaryKey: false,
      }));
    case "fixed":
      return WORKERS_ANALYTICS_COLUMNS.map(([name, datatype]) => ({ name, datatype, notNull: false, defaultValue: null, primaryKey: false }));
  }
}
