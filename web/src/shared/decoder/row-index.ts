// A query reply kept as its own bytes: the worker reads the small members
// (columns, counts) into values and, for the rows, records only where each row
// starts, and in a row wider than MARK_EVERY cells where each MARK_EVERY-th
// cell starts. The page then reads a cell when it needs it, skipping at most
// MARK_EVERY - 1 cells from the nearest recorded start, so a million-row
// result costs its packed size plus four bytes a row, and no per-cell objects.
// (Four bytes for every cell, written into fresh memory for millions of cells,
// took as long again as reading the rows, before the first row could be shown.)
import { PackedReader, type PackedValue } from "./reader";

export interface IndexedColumn { name: string; datatype: string }

/** What the worker sends back for an indexed `sql_query` reply; every buffer is transferred. */
export interface IndexedReply {
  buffer: ArrayBuffer;
  /** Offset in `buffer` of each row's list head, plus one entry where the rows end. */
  rowStarts: Uint32Array;
  /** Offsets of the cells MARK_EVERY, 2 x MARK_EVERY, ... of the rows that have them, row after row; empty when no row does. */
  marks: Uint32Array;
  /** Index into `marks` of each row's first mark, plus one entry past the last row; empty when `marks` is. */
  markStarts: Uint32Array;
  columns: IndexedColumn[];
  rows_affected: bigint | null;
  duration: number;
}

/** A cell is found from the nearest recorded start by skipping fewer cells than this. */
export const MARK_EVERY = 16;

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

/** A row's cell count and where its first cell starts (one object, filled again for each row read). */
interface RowHead { count: number; first: number }

/** Reads the head of the row whose list starts at `at` into `head`. */
function readRowHead(bytes: Uint8Array, at: number, reader: PackedReader, head: RowHead): RowHead {
  // A short row list is read here; any other head goes through the reader (and its errors).
  if (at + 1 < bytes.length && bytes[at] === ARRAY8) {
    head.count = bytes[at + 1]!;
    head.first = at + 2;
  } else {
    reader.skipTo(at);
    head.count = reader.arrayHeader();
    head.first = reader.position;
  }
  return head;
}

/** The marks of the wide rows, made when the first one comes (rows before it have none). */
class Marks {
  private marks: Uint32Array<ArrayBuffer>;
  private used = 0;
  private readonly starts: Uint32Array<ArrayBuffer>;

  constructor(rowCount: number, width: number) {
    this.starts = new Uint32Array(rowCount + 1);
    this.marks = new Uint32Array(Math.max(16, rowCount * Math.floor((width - 1) / MARK_EVERY)));
  }

  startRow(row: number): void {
    this.starts[row] = this.used;
  }

  add(offset: number): void {
    if (this.used === this.marks.length) {
      const grown = new Uint32Array(this.marks.length * 2);
      grown.set(this.marks);
      this.marks = grown;
    }
    this.marks[this.used++] = offset;
  }

  finish(rowCount: number): { marks: Uint32Array<ArrayBuffer>; markStarts: Uint32Array<ArrayBuffer> } {
    this.starts[rowCount] = this.used;
    return { marks: this.used === this.marks.length ? this.marks : this.marks.slice(0, this.used), markStarts: this.starts };
  }
}

/** Indexes the reply of `sql_query` (a map with `columns`, `rows`, `rows_affected`, `duration`). */
export function indexQueryReply(buffer: ArrayBuffer): IndexedReply {
  const reader = new PackedReader(buffer);
  const pairs = reader.mapHeader();
  let columns: IndexedColumn[] = [];
  let rowsAffected: bigint | null = null;
  let duration = 0;
  let rowStarts = new Uint32Array(1);
  let marks = new Uint32Array(0);
  let markStarts = new Uint32Array(0);
  let marked: Marks | null = null;
  for (let i = 0; i < pairs; i++) {
    const key = String(reader.value());
    if (key === "rows") {
      const rowCount = reader.arrayHeader();
      rowStarts = new Uint32Array(rowCount + 1);
      const bytes = new Uint8Array(buffer);
      const end = bytes.length;
      let at = reader.position;
      const head: RowHead = { count: 0, first: 0 };
      for (let r = 0; r < rowCount; r++) {
        rowStarts[r] = at;
        const count = readRowHead(bytes, at, reader, head).count;
        at = head.first;
        if (marked) marked.startRow(r);
        if (count <= MARK_EVERY) {
          for (let c = 0; c < count; c++) at = skipCell(bytes, at, end, reader);
          continue;
        }
        if (!marked) {
          marked = new Marks(rowCount, count);
          marked.startRow(r);
        }
        for (let c = 0; c < count; c++) {
          if (c > 0 && c % MARK_EVERY === 0) marked.add(at);
          at = skipCell(bytes, at, end, reader);
        }
      }
      reader.skipTo(at);
      rowStarts[rowCount] = at;
      if (marked) ({ marks, markStarts } = marked.finish(rowCount));
      continue;
    }
    const value = reader.value();
    if (key === "columns" && Array.isArray(value)) columns = value.map(column);
    else if (key === "rows_affected") rowsAffected = typeof value === "bigint" ? value : value === null ? null : BigInt(Number(value));
    else if (key === "duration") duration = Number(value);
  }
  return { buffer, rowStarts, marks, markStarts, columns, rows_affected: rowsAffected, duration };
}

/**
 * The rows of an indexed reply, read cell by cell on demand. Each call reads the
 * cell afresh: texts are decoded and byte arrays are views into the reply, so a
 * caller that needs a value's identity keeps the value it got.
 */
export class PackedRows {
  readonly length: number;
  private readonly reader: PackedReader;
  private readonly bytes: Uint8Array;
  private readonly head: RowHead = { count: 0, first: 0 };

  constructor(private readonly reply: Pick<IndexedReply, "buffer" | "rowStarts" | "marks" | "markStarts">) {
    this.length = reply.rowStarts.length - 1;
    this.reader = new PackedReader(reply.buffer, { viewBytes: true });
    this.bytes = new Uint8Array(reply.buffer);
  }

  /** Cells in the row (normally the column count); 0 outside the rows. */
  width(row: number): number {
    const start = this.rowStart(row);
    return start === undefined ? 0 : readRowHead(this.bytes, start, this.reader, this.head).count;
  }

  /** The cell's value; undefined outside the row. */
  cell(row: number, col: number): PackedValue | undefined {
    const start = this.rowStart(row);
    if (start === undefined || !Number.isInteger(col) || col < 0) return undefined;
    const head = readRowHead(this.bytes, start, this.reader, this.head);
    if (col >= head.count) return undefined;
    let at = head.first;
    let c = 0;
    if (col >= MARK_EVERY) {
      const nearest = Math.floor(col / MARK_EVERY);
      at = this.reply.marks[this.reply.markStarts[row]! + nearest - 1]!;
      c = nearest * MARK_EVERY;
    }
    for (; c < col; c++) at = skipCell(this.bytes, at, this.bytes.length, this.reader);
    return this.reader.valueAt(at);
  }

  /** The packed bytes of the reply, for sizing. */
  get byteLength(): number {
    const { buffer, rowStarts, marks, markStarts } = this.reply;
    return buffer.byteLength + rowStarts.byteLength + marks.byteLength + markStarts.byteLength;
  }

  private rowStart(row: number): number | undefined {
    return Number.isInteger(row) && row >= 0 && row < this.length ? this.reply.rowStarts[row] : undefined;
  }
}
