// The statements that read and change table rows: query-tab start, table
// preview, row count, filters, and the INSERT / UPDATE / DELETE of row edits.
import { dialects, type Dialect } from "./dialects";
import type { SqlEscaper } from "./escaper";
import { DefaultKeyword, type Condition, type EditValue, type Filter, type FilterType, type Sort, type SqlValue, type TableEntry } from "../kinds/rows/values";

export interface Page { limit: number; offset: number }
export interface RowsToCopy { columns: readonly { name: string }[]; rows: readonly (readonly SqlValue[])[] }
/** Column name to cell, in key order. */
export type RowValues = Record<string, EditValue>;

const OPERATORS: Record<FilterType, string> = {
  0: "IS NULL", 1: "IS NOT NULL", 2: "=", 3: "!=", 4: ">", 5: ">=", 6: "<", 7: "<=",
};

const dialectOf = (q: SqlEscaper): Dialect => dialects[q.type];

// Page numbers go into the text unquoted, so anything but a whole number is refused.
function pageNumber(n: number): string {
  if (!Number.isSafeInteger(n) || n < 0) throw `Not a page position: ${String(n)}`;
  return String(n);
}

export function defaultQuerySql(q: SqlEscaper, entry: TableEntry): string {
  return dialectOf(q).topQuery
    ? `SELECT TOP 100 * FROM ${q.entry(entry)};`
    : `SELECT * FROM ${q.entry(entry)} LIMIT 100;`;
}

export function queryTableSql(
  q: SqlEscaper, entry: TableEntry, page: Page | null, where: string,
  columns: readonly string[] | null, sort: Sort | null,
): string {
  const d = dialectOf(q);
  const list = columns === null ? "*" : columns.map((c) => q.id(c)).join(", ");
  const condition = where === "" ? "" : ` WHERE ${where}`;
  const order = sort === null ? d.unsortedOrder : ` ORDER BY ${q.id(sort.name)} ${sort.type === 1 ? "DESC" : "ASC"}`;
  const head = `SELECT ${list} FROM ${q.entry(entry)}${condition}${order}`;
  if (page === null) return `${head};`;
  const limit = pageNumber(page.limit);
  const offset = pageNumber(page.offset);
  switch (d.paging) {
    case "limit-offset": return `${head} LIMIT ${limit} OFFSET ${offset};`;
    case "offset-limit": return `${head} OFFSET ${offset} LIMIT ${limit};`;
    case "questdb": return `${head} LIMIT ${offset},${page.offset + page.limit};`;
    case "mssql": return `${head} OFFSET ${offset} ROWS FETCH NEXT ${limit} ROWS ONLY;`;
    case "r2": return `${head} LIMIT ${limit}${page.offset === 0 ? "" : ` OFFSET ${offset}`};`;
  }
}

export function tableRowsCountSql(q: SqlEscaper, entry: TableEntry, where: string): string {
  const condition = where === "" ? "" : ` WHERE ${where}`;
  return `SELECT ${dialectOf(q).countFunction} AS count FROM ${q.entry(entry)}${condition};`;
}

/** The count cell as a number; engines answer with a number, a 64-bit integer or a numeric text. */
export function countFromRows(rows: readonly (readonly unknown[])[]): number {
  const cell = rows[0]?.[0];
  if (typeof cell === "number") return cell;
  if (typeof cell === "bigint" || (typeof cell === "string" && cell.trim() !== "")) return Number(cell);
  return Number.NaN;
}

export function tableFilterSQL(q: SqlEscaper, column: string, filter: Filter): string {
  const operator = OPERATORS[filter.type];
  if (operator === undefined) throw `Unknown filter: ${String(filter.type)}`;
  return filter.type <= 1 ? `${q.id(column)} ${operator}` : `${q.id(column)} ${operator} ${q.value(filter.value)}`;
}

export function whereSearchSQL(q: SqlEscaper, column: string, value: SqlValue): string {
  return q.where([{ column, value }]);
}

// A statement meant for some rows must never reach the whole table: an empty
// condition list is refused rather than written as a WHERE with nothing in it.
function rowCondition(q: SqlEscaper, conditions: readonly Condition[]): string {
  if (conditions.length === 0) throw "A row is identified by no column";
  return q.where(conditions);
}

export function deleteTableRowsSQL(q: SqlEscaper, entry: TableEntry, rows: readonly (readonly Condition[])[]): string {
  if (rows.length === 0) throw "No rows to delete";
  const conditions = rows.map((c) => (c.length > 1 ? `(${rowCondition(q, c)})` : rowCondition(q, c)));
  return `DELETE FROM ${q.entry(entry)} WHERE ${conditions.join(" OR ")};`;
}

export function updateTableRowSql(q: SqlEscaper, entry: TableEntry, values: RowValues, row: readonly Condition[]): string {
  const assignments = Object.entries(values).map(([column, v]) => `${q.id(column)} = ${q.editValue(v)}`).join(", ");
  const where = rowCondition(q, row);
  return dialectOf(q).alterUpdate
    ? `ALTER TABLE ${q.entry(entry)} UPDATE ${assignments} WHERE ${where};`
    : `UPDATE ${q.entry(entry)} SET ${assignments} WHERE ${where};`;
}

export function insertRowSql(q: SqlEscaper, entry: TableEntry, values: RowValues): string {
  // A column left out gets its default, which is what DEFAULT asks for.
  const pairs = Object.entries(values).filter(([, v]) => dialectOf(q).defaultInValues || v !== DefaultKeyword);
  if (pairs.length > 0) {
    const names = pairs.map(([column]) => q.id(column)).join(",");
    const cells = pairs.map(([, v]) => q.editValue(v)).join(",");
    return `INSERT INTO ${q.entry(entry)} (${names}) VALUES (${cells});`;
  }
  switch (dialectOf(q).emptyInsert) {
    case "default-values": return `INSERT INTO ${q.entry(entry)} DEFAULT VALUES;`;
    case "empty-values": return `INSERT INTO ${q.entry(entry)} VALUES();`;
    case "values-default": return `INSERT INTO ${q.entry(entry)} VALUES (DEFAULT);`;
  }
}

export function insertRowsSql(q: SqlEscaper, entry: TableEntry, copy: RowsToCopy): string {
  const names = copy.columns.map((c) => q.id(c.name)).join(", ");
  const rows = copy.rows.map((row) => `(${row.map((cell) => q.value(cell)).join(", ")})`).join(",\n");
  return `INSERT INTO ${q.entry(entry)} (${names}) VALUES\n${rows};`;
}
