import { describe, expect, it } from "vitest";
import { statementPositionsOf } from "../commands";

describe("statements_position's reply", () => {
  it("gives one position per statement, the last end column 2^53 - 1 exactly", () => {
    const reply = JSON.parse('[{"startLine":1,"startColumn":1,"endLine":1,"endColumn":10},'
      + '{"startLine":2,"startColumn":1,"endLine":2,"endColumn":9007199254740991}]');
    expect(statementPositionsOf(reply)).toEqual([
      { startLine: 1, startColumn: 1, endLine: 1, endColumn: 10 },
      { startLine: 2, startColumn: 1, endLine: 2, endColumn: Number.MAX_SAFE_INTEGER },
    ]);
  });

  it("reads an empty list and a long one", () => {
    expect(statementPositionsOf([])).toEqual([]);
    const many = Array.from({ length: 300 }, (_, i) => ({ startLine: i + 1, startColumn: 1, endLine: i + 1, endColumn: 5 }));
    expect(statementPositionsOf(many)).toHaveLength(300);
  });

  it("refuses a reply that is no list of positions", () => {
    expect(() => statementPositionsOf([{ startLine: 1, startColumn: 2, endLine: 3 }])).toThrow();
    expect(() => statementPositionsOf([null])).toThrow();
    expect(() => statementPositionsOf("[]")).toThrow();
    expect(() => statementPositionsOf(new ArrayBuffer(4))).toThrow();
  });
});
