// Foreign keys and indexes of one table or of a whole schema, folded from rows
// addressed by position. Kinds without them answer empty without a statement.
import type { TableEntry } from "../kinds/rows/values";
import { text, type CatalogSource, type Rows } from "./catalog";
import { D1_KEY_TABLES, d1TableKeysSql } from "../kinds/rows/key-statements";
import { foreignKeysSql, reverseForeignKeysSql, schemaForeignKeysSource, schemaIndexesSql, tableIndexesSql } from "./by-kind";

export interface ForeignKeyReference { toTable: TableEntry; toColumn: string }
/** From a column of the table to its references (or, reversed, to the places that refer to it). */
export type ForeignKeyMap = Record<string, ForeignKeyReference[]>;
export interface SchemaRelation { fromTable: string; fromColumn: string; toTable: string; toColumn: string }

export interface IndexOption { unique: boolean; condition: string | null }
export interface TableIndex { name: string; option: IndexOption; columns: { name: string }[] }
export interface SchemaIndex { unique: boolean; columns: string[] }
/** From table name to index name to the index. */
export type SchemaIndexMap = Record<string, Record<string, SchemaIndex>>;

const own = Object.prototype.hasOwnProperty;
/** The entry of `key`, created on first use; names such as "__proto__" are keys like any other. */
function entryOf<T>(map: Record<string, T>, key: string, create: () => T): T {
  if (!own.call(map, key)) Object.defineProperty(map, key, { value: create(), enumerable: true, writable: true, configurable: true });
  return map[key]!;
}

/** A unique flag: only the number 1 or the 64-bit integer 1. */
export const uniqueFlag = (cell: unknown): boolean => cell === 1 || cell === 1n;

/** Rows (column, referenced schema, referenced table, referenced column). */
export function foldForeignKeys(rows: Rows): ForeignKeyMap {
  const map: ForeignKeyMap = {};
  for (const r of rows) {
    entryOf<ForeignKeyReference[]>(map, text(r[0]), () => []).push({ toTable: { schema: text(r[1]), table: text(r[2]) }, toColumn: text(r[3]) });
  }
  return map;
}

/** Rows (referring schema, referring table, referring column, referenced column of this table). */
export function foldReverseForeignKeys(rows: Rows): ForeignKeyMap {
  const map: ForeignKeyMap = {};
  for (const r of rows) {
    entryOf<ForeignKeyReference[]>(map, text(r[3]), () => []).push({ toTable: { schema: text(r[0]), table: text(r[1]) }, toColumn: text(r[2]) });
  }
  return map;
}

export const foldSchemaRelations = (rows: Rows): SchemaRelation[] =>
  rows.map((r) => ({ fromTable: text(r[0]), fromColumn: text(r[1]), toTable: text(r[2]), toColumn: text(r[3]) }));

/** Rows (index, unique flag, column): indexes in the order of their first row. */
export function foldTableIndexes(rows: Rows): TableIndex[] {
  const byName = new Map<string, TableIndex>();
  for (const r of rows) {
    const name = text(r[0]);
    const index = byName.get(name);
    if (index) index.columns.push({ name: text(r[2]) });
    else byName.set(name, { name, option: { unique: uniqueFlag(r[1]), condition: null }, columns: [{ name: text(r[2]) }] });
  }
  return [...byName.values()];
}

/** Rows (table, index, unique flag, column); `unique` from an index's first row. */
export function foldSchemaIndexes(rows: Rows): SchemaIndexMap {
  const map: SchemaIndexMap = {};
  for (const r of rows) {
    const indexes = entryOf(map, text(r[0]), () => ({} as Record<string, SchemaIndex>));
    entryOf(indexes, text(r[1]), () => ({ unique: uniqueFlag(r[2]), columns: [] })).columns.push(text(r[3]));
  }
  return map;
}

export async function foreignKeys(c: CatalogSource, entry: TableEntry): Promise<ForeignKeyMap> {
  const sql = foreignKeysSql[c.type];
  return sql ? foldForeignKeys(await c.select(sql(c.escape, entry.schema, entry.table))) : {};
}

export async function reverseForeignKeys(c: CatalogSource, entry: TableEntry): Promise<ForeignKeyMap> {
  const sql = reverseForeignKeysSql[c.type];
  return sql ? foldReverseForeignKeys(await c.select(sql(c.escape, entry.schema, entry.table))) : {};
}

export async function schemaForeignKeys(c: CatalogSource, schema: string): Promise<SchemaRelation[]> {
  const source = schemaForeignKeysSource[c.type];
  if (!source) return [];
  if (source.from === "rows") return foldSchemaRelations(await c.select(source.sql(c.escape, schema)));
  const names = (await c.select(D1_KEY_TABLES)).map((r) => text(r[0]));
  const lists = await Promise.all(names.map((table) => c.select(d1TableKeysSql(c.escape, table))));
  return names.flatMap((table, i) =>
    lists[i]!.map((r) => ({ fromTable: table, fromColumn: text(r[0]), toTable: text(r[1]), toColumn: text(r[2]) })));
}

export async function tableIndexs(c: CatalogSource, entry: TableEntry): Promise<TableIndex[]> {
  const sql = tableIndexesSql[c.type];
  return sql ? foldTableIndexes(await c.select(sql(c.escape, entry.schema, entry.table))) : [];
}

export async function schemaIndexs(c: CatalogSource, schema: string): Promise<SchemaIndexMap> {
  const sql = schemaIndexesSql[c.type];
  return sql ? foldSchemaIndexes(await c.select(sql(c.escape, schema))) : {};
}
