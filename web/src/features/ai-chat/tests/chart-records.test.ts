import { describe, expect, test } from "vitest";
import { chartRecords, paletteColor } from "../chart-records";

describe("chart records", () => {
  test("each cell becomes what the chart can read", () => {
    const columns = [{ name: "n" }, { name: "big" }, { name: "t" }, { name: "other" }];
    const rows: unknown[][] = [
      [1.5, 9007199254740991n, "a", null],
      [-2, -9007199254740991n, "", [1, 2]],
      [0, 9007199254740992n, "b", { x: 1 }],
      [3, -9007199254740992n, "c", true],
    ];
    expect(chartRecords(columns, rows)).toEqual([
      { n: 1.5, big: 9007199254740991, t: "a", other: "" },
      { n: -2, big: -9007199254740991, t: "", other: "" },
      { n: 0, big: "", t: "b", other: "" },
      { n: 3, big: "", t: "c", other: "" },
    ]);
  });

  test("series colours wrap around the 17 of the palette", () => {
    expect(paletteColor(0)).toBe("#3b82f6");
    expect(paletteColor(16)).toBe("#f97316");
    expect(paletteColor(17)).toBe("#3b82f6");
    expect(paletteColor(18 + 17)).toBe(paletteColor(1));
  });
});
