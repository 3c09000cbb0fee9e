// A query reply kept as its own bytes: the worker reads the small members
// (columns, counts) into values and, for the rows, records only where each
// cell starts. The page then reads a cell when it needs it, so a million-row
// result costs its packed size plus four bytes a cell, and no per-cell objects.
import { PackedReader, type PackedValue } from "./reader";

export interface IndexedColumn { name: string; datatype: string }

/** What the worker sends back for an indexed `sql_query` reply; every buffer is transferred. */
export interface IndexedReply {
  buffer: ArrayBuffer;
  /** Offset of every cell's tag in `buffer`, row after row. */
  cells: Uint32Array;
  /** Index into `cells` of each row's first cell, plus one entry past the last row. */
  rowStarts: Uint32Array;
  columns: IndexedColumn[];
  rows_affected: bigint | null;
  duration: number;
}

/** The members of a query reply other than `rows`, as the plain reader gives them. */
function column(value: PackedValue): IndexedColumn {
  const record = (value ?? {}) as Record<string, PackedValue>;
  return { name: String(record.name ?? ""), datatype: String(record.datatype ?? "") };
}

const ARRAY8 = 19;
/**
 * Per tag, the bytes after it for the fixed-size kinds, or how its length is
 * written (a negative code); anything else (lists, maps, unknown tags) the
 * reader handles.
 */
const LENGTH_IN_U8 = -1, LENGTH_IN_U16 = -2, LENGTH_IN_U32 = -3, ASK_READER = -4;
const CELL_SIZE = (() => {
  const size = new Int8Array(256).fill(ASK_READER);
  [[0, 0], [1, 0], [2, 0], [3, 1], [4, 1], [5, 2], [6, 2], [7, 4], [8, 4], [9, 4], [10, 8], [11, 8], [12, 8]].forEach(([tag, n]) => { size[tag!] = n!; });
  size[13] = size[16] = LENGTH_IN_U8;
  size[14] = size[17] = LENGTH_IN_U16;
  size[15] = size[18] = LENGTH_IN_U32;
  return size;
})();

/**
 * Where the cell at `at` ends. Scalars are sized from the bytes alone (a
 * million-row reply has millions of them); a nested or damaged cell is left
 * to the reader, which says what is wrong with it.
 */
function skipCell(bytes: Uint8Array, at: number, end: number, reader: PackedReader): number {
  const size = at < end ? CELL_SIZE[bytes[at]!]! : ASK_READER;
  let next: number;
  if (size >= 0) next = at + 1 + size;
  else if (size === LENGTH_IN_U8 && at + 1 < end) next = at + 2 + bytes[at + 1]!;
  else if (size === LENGTH_IN_U16 && at + 2 < end) next = at + 3 + (bytes[at + 1]! | (bytes[at + 2]! << 8));
  else if (size === LENGTH_IN_U32 && at + 4 < end) next = at + 5 + (bytes[at + 1]! | (bytes[at + 2]! << 8) | (bytes[at + 3]! << 16)) + bytes[at + 4]! * 0x1000000;
  else return reader.skipAt(at);
  return next <= end ? next : reader.skipAt(at);
}

function readArrayHeader(reader: PackedReader, at: number): number {
  reader.skipTo(at);
  return reader.arrayHeader();
}

/** Indexes the reply of `sql_query` (a map with `columns`, `rows`, `rows_affected`, `duration`). */
export function indexQueryReply(buffer: ArrayBuffer): IndexedReply {
  const reader = new PackedReader(buffer);
  const pairs = reader.mapHeader();
  let columns: IndexedColumn[] = [];
  let rowsAffected: bigint | null = null;
  let duration = 0;
  let cells = new Uint32Array(0);
  let rowStarts = new Uint32Array(1);
  for (let i = 0; i < pairs; i++) {
    const key = String(reader.value());
    if (key === "rows") {
      const rowCount = reader.arrayHeader();
      rowStarts = new Uint32Array(rowCount + 1);
      // Rows normally have one cell a column; the list grows if they do not.
      let capacity = Math.max(16, rowCount * Math.max(1, columns.length));
      cells = new Uint32Array(capacity);
      let used = 0;
      const bytes = new Uint8Array(buffer);
      const end = bytes.length;
      let at = reader.position;
      for (let r = 0; r < rowCount; r++) {
        rowStarts[r] = used;
        // A short row list is read here; any other head goes through the reader (and its errors).
        let count: number;
        if (at + 1 < end && bytes[at] === ARRAY8) {
          count = bytes[at + 1]!;
          at += 2;
        } else {
          count = readArrayHeader(reader, at);
          at = reader.position;
        }
        if (used + count > capacity) {
          capacity = Math.max(capacity * 2, used + count);
          const grown = new Uint32Array(capacity);
          grown.set(cells.subarray(0, used));
          cells = grown;
        }
        for (let c = 0; c < count; c++) {
          cells[used++] = at;
          at = skipCell(bytes, at, end, reader);
        }
      }
      reader.skipTo(at);
      rowStarts[rowCount] = used;
      if (used !== cells.length) cells = cells.slice(0, used);
      continue;
    }
    const value = reader.value();
    if (key === "columns" && Array.isArray(value)) columns = value.map(column);
    else if (key === "rows_affected") rowsAffected = typeof value === "bigint" ? value : value === null ? null : BigInt(Number(value));
    else if (key === "duration") duration = Number(value);
  }
  return { buffer, cells, rowStarts, columns, rows_affected: rowsAffected, duration };
}

/**
 * The rows of an indexed reply, read cell by cell on demand. Each call reads the
 * cell afresh: texts are decoded and byte arrays are views into the reply, so a
 * caller that needs a value's identity keeps the value it got.
 */
export class PackedRows {
  readonly length: number;
  private readonly reader: PackedReader;

  constructor(private readonly reply: Pick<IndexedReply, "buffer" | "cells" | "rowStarts">) {
    this.length = reply.rowStarts.length - 1;
    this.reader = new PackedReader(reply.buffer, { viewBytes: true });
  }

  /** Cells in the row (normally the column count). */
  width(row: number): number {
    return this.reply.rowStarts[row + 1]! - this.reply.rowStarts[row]!;
  }

  /** The cell's value; undefined outside the row. */
  cell(row: number, col: number): PackedValue | undefined {
    const start = this.reply.rowStarts[row];
    if (start === undefined || row >= this.length || col < 0 || col >= this.reply.rowStarts[row + 1]! - start) return undefined;
    return this.reader.valueAt(this.reply.cells[start + col]!);
  }

  /** The packed bytes of the reply, for sizing. */
  get byteLength(): number {
    return this.reply.buffer.byteLength + this.reply.cells.byteLength + this.reply.rowStarts.byteLength;
  }
}
