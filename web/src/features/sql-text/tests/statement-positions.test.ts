import { describe, expect, it } from "vitest";
import { statementPositionsOf } from "../commands";

/** The back end's packed reply: an array header, then each number as U32 (tag 8) or, past 32 bits, F64 (tag 12). */
function packed(numbers: number[]): ArrayBuffer {
  const parts: number[] = numbers.length <= 0xff ? [19, numbers.length] : [20, numbers.length & 0xff, numbers.length >> 8];
  const bytes: Uint8Array[] = [Uint8Array.from(parts)];
  for (const n of numbers) {
    const b = new Uint8Array(n <= 0xffffffff ? 5 : 9);
    const view = new DataView(b.buffer);
    if (n <= 0xffffffff) { b[0] = 8; view.setUint32(1, n, true); } else { b[0] = 12; view.setFloat64(1, n, true); }
    bytes.push(b);
  }
  const out = new Uint8Array(bytes.reduce((s, b) => s + b.length, 0));
  let at = 0;
  for (const b of bytes) { out.set(b, at); at += b.length; }
  return out.buffer;
}

describe("statements_position's packed reply", () => {
  it("gives four numbers per statement, the last end column 2^53 - 1 exactly", () => {
    expect(statementPositionsOf(packed([1, 1, 1, 10, 2, 1, 2, Number.MAX_SAFE_INTEGER]))).toEqual([
      { startLine: 1, startColumn: 1, endLine: 1, endColumn: 10 },
      { startLine: 2, startColumn: 1, endLine: 2, endColumn: Number.MAX_SAFE_INTEGER },
    ]);
  });

  it("reads an empty list and a long one", () => {
    expect(statementPositionsOf(packed([]))).toEqual([]);
    const many = Array.from({ length: 300 }, (_, i) => [i + 1, 1, i + 1, 5]).flat();
    expect(statementPositionsOf(packed(many))).toHaveLength(300);
  });

  it("refuses a reply that is no list of positions", () => {
    expect(() => statementPositionsOf(packed([1, 2, 3]))).toThrow();
    expect(() => statementPositionsOf("[]")).toThrow();
  });
});
