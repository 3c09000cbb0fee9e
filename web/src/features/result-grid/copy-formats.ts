// The texts put on the clipboard and written by the export.
import { jsonCellValue } from "../../shared/decoder/cell-value";
import type { PackedValue } from "../../shared/decoder/reader";
import type { GridDialect } from "./dialect";
import { rowLists, type GridData, type TableEntry } from "./grid-data";
import { structuredText } from "./values";

export enum CopyFormat { Text = "Text", Csv = "Csv", CsvWithHeader = "CsvWithHeader", Json = "Json", InsertSQL = "InsertSQL" }

/** A cell as copied: null → "null", bytes → the engine's literal, others their text. */
export function cellText(value: PackedValue | undefined, dialect: GridDialect): string {
  if (value === null || value === undefined) return "null";
  if (value instanceof Uint8Array) return dialect.escapeBytes(value);
  if (typeof value === "object") return structuredText(value);
  return String(value);
}

export function csvValue(value: PackedValue | undefined, dialect: GridDialect): string {
  if (value === null || value === undefined) return "";
  if (value instanceof Uint8Array) return dialect.escapeBytes(value);
  const text = typeof value === "object" ? structuredText(value) : String(value);
  if (typeof value === "string" || typeof value === "object") return csvText(text);
  return text;
}

/** A cell as the INSERT copy writes it: lists and maps have no literal of their own, so they go as their text. */
function sqlCell(value: PackedValue): PackedValue {
  return value !== null && typeof value === "object" && !(value instanceof Uint8Array) ? structuredText(value) : value;
}

/** Wrapped in double quotes (inner ones doubled) only when it holds a quote, a comma or a line feed. */
export function csvText(text: string): string {
  return /[",\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

function joinRows(data: GridData, rows: readonly number[], cell: (v: PackedValue | undefined) => string, sep: string): string {
  const width = data.columns.length;
  const lines: string[] = [];
  for (const r of rows) {
    const cells: string[] = [];
    for (let c = 0; c < width; c++) cells.push(cell(data.rows.cell(r, c)));
    lines.push(cells.join(sep));
  }
  return lines.join("\n");
}

/** One JSON object for a row, keys the column names (a repeated name keeps its last value). */
function jsonRow(data: GridData, r: number): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  data.columns.forEach((column, c) => {
    Object.defineProperty(out, column.name, { value: jsonCellValue(data.rows.cell(r, c) ?? null), enumerable: true, writable: true, configurable: true });
  });
  return out;
}

export function csvHeader(data: GridData): string {
  return data.columns.map((c) => csvText(c.name)).join(",");
}

/** The selected rows (ascending) in one copy format. */
export function copyRows(
  format: CopyFormat,
  data: GridData,
  rows: readonly number[],
  dialect: GridDialect,
  entry: TableEntry,
): string {
  switch (format) {
    case CopyFormat.Text:
      return joinRows(data, rows, (v) => cellText(v, dialect), "\t");
    case CopyFormat.Csv:
      return joinRows(data, rows, (v) => csvValue(v, dialect), ",");
    case CopyFormat.CsvWithHeader: {
      const body = joinRows(data, rows, (v) => csvValue(v, dialect), ",");
      return rows.length ? `${csvHeader(data)}\n${body}` : csvHeader(data);
    }
    case CopyFormat.Json:
      return JSON.stringify(rows.map((r) => jsonRow(data, r)), null, 2);
    case CopyFormat.InsertSQL:
      return dialect.insertRowsSql(entry, { columns: data.columns, rows: rowLists(data, rows).map((row) => row.map(sqlCell)) });
  }
}

/** "Copy Column Values": the rows' cell texts of one column, one a line. */
export function columnValues(data: GridData, rows: readonly number[], col: number, dialect: GridDialect): string {
  return rows.map((r) => cellText(data.rows.cell(r, col), dialect)).join("\n");
}

/** Pieces of a large copy, to be written one after another: same text as copyRows, in chunks of rows. */
export function* copyChunks(
  format: CopyFormat,
  data: GridData,
  dialect: GridDialect,
  entry: TableEntry,
  chunkRows = 2000,
): Generator<string> {
  const total = data.rows.length;
  const range = (from: number) => Array.from({ length: Math.min(chunkRows, total - from) }, (_, i) => from + i);
  if (format === CopyFormat.Json) {
    if (total === 0) { yield "[]"; return; }
    for (let from = 0; from < total; from += chunkRows) {
      const body = range(from).map((r) => indent(JSON.stringify(jsonRow(data, r), null, 2))).join(",\n");
      yield (from === 0 ? "[\n" : ",\n") + body;
    }
    yield "\n]";
    return;
  }
  if (format === CopyFormat.InsertSQL) {
    // One statement for all rows: the first chunk's header is kept, each later
    // chunk's rows continue the VALUES list, and only the last ";" stays.
    if (total === 0) { yield copyRows(format, data, [], dialect, entry); return; }
    for (let from = 0; from < total; from += chunkRows) {
      const text = copyRows(format, data, range(from), dialect, entry);
      const withoutEnd = text.endsWith(";") ? text.slice(0, -1) : text;
      const last = from + chunkRows >= total;
      if (from === 0) yield withoutEnd + (last ? ";" : "");
      else yield `,\n${withoutEnd.slice(withoutEnd.indexOf("\n") + 1)}${last ? ";" : ""}`;
    }
    return;
  }
  if (format === CopyFormat.CsvWithHeader) yield total ? `${csvHeader(data)}\n` : csvHeader(data);
  const plain = format === CopyFormat.CsvWithHeader ? CopyFormat.Csv : format;
  for (let from = 0; from < total; from += chunkRows) {
    yield (from === 0 ? "" : "\n") + copyRows(plain, data, range(from), dialect, entry);
  }
}

/** Indents a pretty-printed object by one level, as it sits inside the array. */
function indent(text: string): string {
  return text.split("\n").map((line) => `  ${line}`).join("\n");
}
