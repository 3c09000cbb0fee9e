// The names completion offers for the open connection: its structure (schemas,
// tables, views, indexes, columns) and the kind's keywords, functions and data
// types, from the stored lists and from statements run on the connection.
import { databases, tableColumnsInfo, tables, type CatalogSource } from "../catalog";
import { loadWordLists } from "../kinds/rows/words";
import { bigQueryStructSql, D1_OBJECTS, d1ColumnsSql } from "../kinds/rows/struct-statements";
import { dataTypesSource, functionsSource, keywordsSql, storedWords, structSource } from "./by-kind";

export interface DatabaseStruct { schemas: string[]; tables: string[]; views: string[]; indexs: string[]; columns: string[] }

type Rows = readonly (readonly unknown[])[];
const text = (cell: unknown): string => (cell === null || cell === undefined ? "" : String(cell));
const firstCells = (rows: Rows): string[] => rows.map((r) => text(r[0]));
const emptyStruct = (): DatabaseStruct => ({ schemas: [], tables: [], views: [], indexs: [], columns: [] });

const listOf: Record<string, keyof DatabaseStruct> = { schema: "schemas", table: "tables", view: "views", index: "indexs", column: "columns" };

/** (kind, name) rows: each name appended to its kind's list in row order; unknown kinds are dropped. */
export function foldStruct(rows: Rows, into: DatabaseStruct = emptyStruct(), unique = false): DatabaseStruct {
  for (const row of rows) {
    const kind = text(row[0]);
    if (!Object.prototype.hasOwnProperty.call(listOf, kind)) continue;
    const list = listOf[kind]!;
    const name = text(row[1]);
    if (unique && into[list].includes(name)) continue;
    into[list].push(name);
  }
  return into;
}

function pushUnique(list: string[], names: readonly string[]): void {
  const seen = new Set(list);
  for (const name of names) if (!seen.has(name)) { seen.add(name); list.push(name); }
}

export async function databaseStruct(c: CatalogSource): Promise<DatabaseStruct> {
  const source = structSource[c.type];
  switch (source.from) {
    case "rows": return foldStruct(await c.select(source.sql));
    case "bigquery": {
      const datasets = (await databases(c))?.items ?? [];
      const struct = emptyStruct();
      struct.schemas.push(...datasets);
      const lists = await Promise.all(datasets.map((ds) => c.select(bigQueryStructSql(c.escape.id(ds)))));
      for (const rows of lists) foldStruct(rows, struct, true);
      return struct;
    }
    case "d1": {
      const struct = foldStruct(await c.select(D1_OBJECTS));
      const columns = await Promise.allSettled(struct.tables.map((t) => c.select(d1ColumnsSql(c.escape.id(t)))));
      for (const r of columns) if (r.status === "fulfilled") pushUnique(struct.columns, firstCells(r.value));
      return struct;
    }
    case "workers-analytics": {
      const struct = emptyStruct();
      struct.tables = Object.values(await tables(c)).flat().map((t) => t.name);
      struct.columns = (await tableColumnsInfo(c, "", "")).map((col) => col.name);
      return struct;
    }
    case "r2":
    case "manticore": {
      const map = await tables(c);
      const struct = emptyStruct();
      if (source.from === "r2") struct.schemas = Object.keys(map);
      const entries = Object.entries(map).flatMap(([schema, items]) => items.map((t) => ({ schema, name: t.name })));
      struct.tables = entries.map((e) => e.name);
      const columns = await Promise.all(entries.map((e) => tableColumnsInfo(c, e.schema, e.name)));
      for (const list of columns) pushUnique(struct.columns, list.map((col) => col.name));
      return struct;
    }
  }
}

export async function databaseKeywords(c: CatalogSource): Promise<string[]> {
  const stored = await loadWordLists(storedWords[c.type].keywords);
  const sql = keywordsSql[c.type];
  return sql === null ? stored : [...stored, ...firstCells(await c.select(sql))];
}

const startsAlphanumeric = /^[A-Za-z0-9]/;

export async function databaseFunctions(c: CatalogSource): Promise<string[]> {
  const stored = await loadWordLists(storedWords[c.type].functions);
  const source = functionsSource[c.type];
  if (source === null) return stored;
  const names = firstCells(await c.select(source.sql));
  if (source.addedToStored) return [...stored, ...names];
  if (source.keep === "alphanumeric") return names.filter((n) => startsAlphanumeric.test(n));
  if (source.keep === "distinct") return [...new Set(names)];
  return names;
}

export async function databaseDataTypes(c: CatalogSource): Promise<string[]> {
  const stored = () => loadWordLists(storedWords[c.type].types);
  const source = dataTypesSource[c.type];
  if (source === null) return stored();
  if (!source.orStored) return firstCells(await c.select(source.sql));
  try {
    const names = firstCells(await c.select(source.sql)).map((n) => n.split("(")[0]!);
    if (names.length > 0) return names;
  } catch { /* an engine without the pragma keeps the stored list */ }
  return stored();
}
