// The decoder's packed rows: the same cells as the plain reader, read on demand.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { handleRequest } from "../src/shared/decoder/handle-request";
import { readPackedValue, type PackedValue } from "../src/shared/decoder/reader";
import { indexQueryReply, MARK_EVERY, PackedRows, type IndexedReply } from "../src/shared/decoder/row-index";

const enc = new TextEncoder();
const text8 = (s: string) => { const b = [...enc.encode(s)]; return [13, b.length, ...b]; };
/** A list; one of more than 255 items gets a two-byte count (a row head the reader reads). */
const arr = (items: number[][]) =>
  items.length < 256 ? [19, items.length, ...items.flat()] : [20, items.length & 0xff, items.length >> 8, ...items.flat()];

/** A query reply with two columns and the given rows (already packed cells). */
function reply(rows: number[][][], extra: number[] = []): ArrayBuffer {
  const columns = arr([
    [22, 2, ...text8("name"), ...text8("a"), ...text8("datatype"), ...text8("int4")],
    [22, 2, ...text8("name"), ...text8("b"), ...text8("datatype"), ...text8("bytea")],
  ]);
  const body = [22, 4, ...text8("columns"), ...columns, ...text8("rows"), ...arr(rows.map((r) => arr(r))),
    ...text8("rows_affected"), 11, 2, 0, 0, 0, 0, 0, 0, 0, ...text8("duration"), 8, 5, 0, 0, 0, ...extra];
  return new Uint8Array(body).buffer;
}

const cells = {
  i32: [7, 0xff, 0xff, 0xff, 0xff],
  text: text8("héllo"),
  bytes: [16, 2, 0xab, 0xcd],
  nil: [0],
  nested: [19, 2, 1, ...text8("x")],
  map: [22, 1, ...text8("k"), 4, 9],
  u64: [11, 1, 0, 0, 0, 0, 0, 0, 0],
};

function rowsOf(r: PackedRows): PackedValue[][] {
  return Array.from({ length: r.length }, (_, i) => Array.from({ length: r.width(i) }, (_, c) => r.cell(i, c)!));
}

describe("packed rows", () => {
  it("give the plain reader's cells, head members included", () => {
    const buffer = reply([[cells.i32, cells.text], [cells.bytes, cells.nil], [cells.nested, cells.map, cells.u64]]);
    const plain = readPackedValue(buffer.slice(0)) as { rows: PackedValue[][] };
    const indexed = indexQueryReply(buffer);
    expect(indexed.columns).toEqual([{ name: "a", datatype: "int4" }, { name: "b", datatype: "bytea" }]);
    expect(indexed.rows_affected).toBe(2n);
    expect(indexed.duration).toBe(5);
    const rows = new PackedRows(indexed);
    expect(JSON.stringify(rowsOf(rows), (_k, v) => (typeof v === "bigint" ? `${v}n` : v instanceof Uint8Array ? [...v] : v)))
      .toBe(JSON.stringify(plain.rows, (_k, v) => (typeof v === "bigint" ? `${v}n` : v instanceof Uint8Array ? [...v] : v)));
    expect(rows.cell(0, 0)).toBe(-1);
    expect(rows.cell(2, 2)).toBe(1n);
    expect(rows.cell(0, 2)).toBeUndefined();
    expect(rows.cell(3, 0)).toBeUndefined();
    expect(rows.cell(-1, 0)).toBeUndefined();
  });
  it("size every kind of cell from its bytes as the plain reader does, long texts and byte arrays included", () => {
    const long = "x".repeat(300);
    const kinds = [
      [1], [2], [3, 0xfe], [4, 9], [5, 1, 0], [6, 1, 0], [8, 1, 0, 0, 0], [9, 0, 0, 0x80, 0x3f], [10, 1, 0, 0, 0, 0, 0, 0, 0],
      [12, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f], [14, 44, 1, ...enc.encode(long)], [15, 44, 1, 0, 0, ...enc.encode(long)],
      [17, 2, 0, 1, 2], [18, 1, 0, 0, 0, 7], cells.nested, cells.map,
    ];
    const buffer = reply([kinds, [cells.text, cells.nil]]);
    const plain = readPackedValue(buffer.slice(0)) as { rows: PackedValue[][] };
    expect(rowsOf(new PackedRows(indexQueryReply(buffer)))).toEqual(plain.rows);
  });
  it("hold four bytes a row beside the reply when no row is wider than the mark interval", () => {
    const indexed = indexQueryReply(reply([[cells.i32, cells.text], [cells.i32, cells.text]]));
    expect(indexed.rowStarts.length).toBe(3);
    expect(indexed.marks.length + indexed.markStarts.length).toBe(0);
    expect(new PackedRows(indexed).byteLength).toBe(indexed.buffer.byteLength + 12);
  });
  it.each([
    ["one wide row among narrow ones", [2, 3 * MARK_EVERY + 5, 1]],
    ["rows of exactly the mark interval and one past it", [MARK_EVERY, MARK_EVERY + 1, MARK_EVERY]],
    ["only wide rows, texts of every length", [2 * MARK_EVERY, 5 * MARK_EVERY - 1]],
    ["a row with a two-byte count, holding lists", [300]],
  ])("reach every cell of wide rows, each with the plain reader's value: %s", (_n, widths) => {
    const kinds = [cells.i32, cells.text, cells.bytes, cells.nil, cells.nested, cells.map, cells.u64, [15, 3, 0, 0, 0, 97, 98, 99]];
    const rows = widths.map((w, r) => Array.from({ length: w }, (_, c) => (c === 7 && w === 300 ? [21, 2, 0, 0, 0, 4, 1, 4, 2] : kinds[(c + r) % kinds.length]!)));
    const buffer = reply(rows);
    const plain = readPackedValue(buffer.slice(0)) as { rows: PackedValue[][] };
    const packed = new PackedRows(indexQueryReply(buffer));
    expect(Array.from({ length: packed.length }, (_, r) => packed.width(r))).toEqual(widths);
    expect(rowsOf(packed)).toEqual(plain.rows);
    // Read backwards and one cell at a time from the far end too: no read depends on the one before.
    for (let r = packed.length - 1; r >= 0; r--) {
      for (let c = widths[r]! - 1; c >= 0; c -= 7) expect(packed.cell(r, c)).toEqual(plain.rows[r]![c]);
      expect(packed.cell(r, widths[r]!)).toBeUndefined();
      expect(packed.cell(r, 0.5)).toBeUndefined();
    }
  });
  it.each<[string, ArrayBuffer, RegExp]>([
    ["not a map", new Uint8Array([19, 0]).buffer, /expected a map/],
    ["rows not a list", new Uint8Array([22, 1, ...text8("rows"), 0]).buffer, /expected an array/],
    ["a cell with an unknown tag", reply([[[99]]]), /invalid type '99'/],
    ["cut short", reply([[cells.text]]).slice(0, 60), /ends early/],
    ["a text longer than the reply", reply([[[15, 0xff, 0xff, 0, 0, 65]]]), /ends early/],
    ["empty", new ArrayBuffer(0), /ends early/],
  ])("a damaged reply is refused: %s", (_n, buffer, error) => {
    const { answer } = handleRequest({ id: 1, data: buffer, mode: "rows" });
    expect("error" in answer && answer.error).toMatch(error);
  });
  it("the worker answers with the buffers in the transfer list", () => {
    const { answer, transfer } = handleRequest({ id: 3, data: reply([[cells.i32]]), mode: "rows" });
    const data = (answer as { data: IndexedReply }).data;
    expect(transfer).toEqual([data.buffer, data.rowStarts.buffer, data.marks.buffer, data.markStarts.buffer]);
  });
  it("a golden reply of the back end's encoder reads the same either way", () => {
    const file = readFileSync(join(import.meta.dirname, "data", "packed", "query-reply.bin"));
    const buffer = file.buffer.slice(file.byteOffset, file.byteOffset + file.byteLength);
    const plain = readPackedValue(buffer.slice(0)) as { rows: PackedValue[][] };
    expect(rowsOf(new PackedRows(indexQueryReply(buffer)))).toEqual(plain.rows);
  });
});
