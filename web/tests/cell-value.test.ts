import { describe, expect, it } from "vitest";
import { jsonCellValue } from "../src/shared/decoder/cell-value";

describe("jsonCellValue", () => {
  it.each<[unknown, unknown]>([
    [1n, 1],
    [9007199254740991n, 9007199254740991],
    [-9007199254740991n, -9007199254740991],
    [9007199254740992n, "9007199254740992"],
    [-9007199254740993n, "-9007199254740993"],
    [18446744073709551615n, "18446744073709551615"],
    [new Uint8Array([0, 127, 255]), "[0,127,255]"],
    [new Uint8Array([]), "[]"],
    ["text", "text"],
    [null, null],
    [[1n, [2n]], [1, [2]]],
  ])("%s", (input, expected) => {
    expect(jsonCellValue(input as never)).toEqual(expected);
  });

  it("keeps a __proto__ key an ordinary entry", () => {
    const record = Object.create(null) as Record<string, unknown>;
    record["__proto__"] = 5n;
    const out = jsonCellValue(record as never) as Record<string, unknown>;
    expect(Object.hasOwn(out, "__proto__")).toBe(true);
    expect(Object.getPrototypeOf(out)).toBe(Object.prototype);
    expect(JSON.stringify(out)).toBe('{"__proto__":5}');
  });
});
