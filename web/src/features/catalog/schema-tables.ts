// All tables of one schema with their columns, and a few distinct values of
// chosen columns. Several statements of one operation are sent at once and
// their results placed by the position of their request.
import type { TableEntry } from "../kinds/rows/values";
import {
  WORKERS_ANALYTICS_COLUMNS, flag, tableColumnsInfo, tableType, tables, text,
  type CatalogSource, type ColumnInfo, type Rows,
} from "./catalog";
import type { TableType } from "../kinds/rows/values";
import { D1_SCHEMA_TABLES } from "../kinds/rows/schema-table-statements";
import { columnSampleStyle, schemaTablesSource } from "./by-kind";

export interface SchemaTable { tableName: string; tableType: TableType; columns: ColumnInfo[] }

/**
 * Rows (table, type, column, data type, not-null, default, primary key) in row
 * order: a row joins the latest record of its table, else starts a record. A
 * table without columns (the column cells null from the outer join) keeps an
 * empty column list.
 */
export function foldSchemaTables(rows: Rows): SchemaTable[] {
  const records: SchemaTable[] = [];
  for (const r of rows) {
    const name = text(r[0]);
    let record: SchemaTable | undefined;
    for (let i = records.length - 1; i >= 0; i--) {
      if (records[i]!.tableName === name) { record = records[i]; break; }
    }
    if (!record) {
      record = { tableName: name, tableType: tableType(r[1]), columns: [] };
      records.push(record);
    }
    if (r[2] === null || r[2] === undefined) continue;
    record.columns.push({
      name: text(r[2]), datatype: text(r[3]), notNull: flag(r[4]),
      defaultValue: r[5] === null || r[5] === undefined ? null : String(r[5]), primaryKey: flag(r[6]),
    });
  }
  return records;
}

const withColumns = (c: CatalogSource, schema: string, list: { name: string; type: TableType }[]): Promise<SchemaTable[]> =>
  Promise.all(list.map(async ({ name, type }) => ({ tableName: name, tableType: type, columns: await tableColumnsInfo(c, schema, name) })));

export async function schemaTables(c: CatalogSource, schema: string): Promise<SchemaTable[]> {
  const source = schemaTablesSource[c.type];
  switch (source.from) {
    case "rows": return foldSchemaTables(await c.select(source.sql(c.escape, schema)));
    case "d1":
      return withColumns(c, schema, (await c.select(D1_SCHEMA_TABLES)).map((r) => ({ name: text(r[0]), type: tableType(r[1]) })));
    case "r2":
      return withColumns(c, schema, (await c.select(`SHOW TABLES IN ${c.escape.id(schema)};`)).map((r) => ({ name: text(r[0]), type: "table" as const })));
    case "manticore": {
      const map = await tables(c);
      const first = Object.keys(map)[0];
      return withColumns(c, "", first === undefined ? [] : map[first]!);
    }
    case "workers-analytics": {
      const columns = (): ColumnInfo[] =>
        WORKERS_ANALYTICS_COLUMNS.map(([name, datatype]) => ({ name, datatype, notNull: false, defaultValue: null, primaryKey: false }));
      return (await c.select("SHOW TABLES")).map((r) => ({ tableName: text(r[0]), tableType: "table" as const, columns: columns() }));
    }
  }
}

/** The limit goes into the statement as written, so only a whole, non-negative number is taken. */
export function checkedLimit(limit: number): number {
  if (!Number.isSafeInteger(limit) || limit < 0) throw `Invalid limit: ${String(limit)}`;
  return limit;
}


export function columnSampleSql(c: Pick<CatalogSource, "type" | "escape">, entry: TableEntry, column: string, limit: number): string {
  const n = checkedLimit(limit);
  const id = c.escape.id(column);
  const from = c.escape.entry(entry);
  switch (columnSampleStyle[c.type]) {
    case "top": return `SELECT DISTINCT TOP ${n} ${id} FROM ${from};`;
    case "limit": return `SELECT ${id} FROM ${from} LIMIT ${n};`;
    case "distinct-limit": return `SELECT DISTINCT ${id} FROM ${from} LIMIT ${n};`;
  }
}

/** One list of sample values per column, in the order of the columns. */
export async function columnSamples(c: CatalogSource, entry: TableEntry, columns: readonly string[], limit: number): Promise<unknown[][]> {
  const statements = columns.map((column) => columnSampleSql(c, entry, column, limit));
  const results = await Promise.all(statements.map((sql) => c.select(sql)));
  return results.map((rows) => rows.map((r) => r[0]));
}
