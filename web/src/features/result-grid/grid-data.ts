// What the grid shows: the columns and rows of one result. Rows are read cell
// by cell, either from the decoder's packed rows (PackedRows, nothing built per
// cell) or from plain lists of cells.
import type { PackedValue } from "../../shared/decoder/reader";
import { PackedRows, type IndexedReply } from "../../shared/decoder/row-index";

export interface GridColumn { name: string; datatype: string }

export interface GridRows {
  readonly length: number;
  /** The cell's value; undefined outside the row. */
  cell(row: number, col: number): PackedValue | undefined;
}

export interface GridData {
  columns: GridColumn[];
  rows: GridRows;
  rows_affected?: bigint | null;
  duration?: number;
}

/** A table reference; query results use the empty schema and table. */
export interface TableEntry { schema: string; table: string }
export const QUERY_ENTRY: TableEntry = { schema: "", table: "" };

/** Rows that are already lists of cells (a `sql_query` reply read by the plain decoder). */
export function listRows(rows: readonly (readonly PackedValue[])[]): GridRows {
  return {
    length: rows.length,
    cell: (row, col) => rows[row]?.[col],
  };
}

export function gridDataFromLists(output: {
  columns: GridColumn[];
  rows: readonly (readonly PackedValue[])[];
  rows_affected?: bigint | null;
  duration?: number;
}): GridData {
  return { columns: output.columns, rows: listRows(output.rows), rows_affected: output.rows_affected, duration: output.duration };
}

export function gridDataFromIndexed(reply: IndexedReply): GridData {
  return { columns: reply.columns, rows: new PackedRows(reply), rows_affected: reply.rows_affected, duration: reply.duration };
}

/** Cells of the given rows as lists (for the few rows of a copy or one export chunk). */
export function rowLists(data: GridData, rows: Iterable<number>): PackedValue[][] {
  const out: PackedValue[][] = [];
  const width = data.columns.length;
  for (const r of rows) {
    const list: PackedValue[] = [];
    for (let c = 0; c < width; c++) list.push(data.rows.cell(r, c) ?? null);
    out.push(list);
  }
  return out;
}
