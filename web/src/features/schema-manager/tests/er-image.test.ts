// The exported image's frame, badges, cut texts and edge ends; the drawing
// itself is checked in the browser, where a canvas exists.
import { describe, expect, it } from "vitest";
import type { SchemaTable } from "../../catalog/schema-tables";
import { buildEdges, buildNodes, imageSize } from "../diagram";
import { columnBadges, edgeLines, fitText, imageFrame } from "../er-image";

const table = (name: string, columns: string[]): SchemaTable => ({
  tableName: name, tableType: "table",
  columns: columns.map((c) => ({ name: c, datatype: "int", notNull: false, defaultValue: null, primaryKey: false })),
});

describe("image export", () => {
  it("moves the boxes to a 32-pixel margin and agrees with the size the popover shows", () => {
    const nodes = buildNodes("s", [table("a", ["id"]), table("b", ["id", "a_id", "x"])], {});
    nodes[0]!.position = { x: -100, y: 50 };
    nodes[1]!.position = { x: 400, y: -20 };
    const frame = imageFrame(nodes);
    expect(frame.nodes.map((n) => n.position)).toEqual([{ x: 32, y: 102 }, { x: 532, y: 32 }]);
    expect(frame.width).toBe(32 + 532 + 288);
    expect(frame.height).toBe(32 + Math.max(102 + 68, 32 + 132));
    for (const scale of [1, 2, 4, 6]) {
      expect(imageSize(nodes, scale)).toEqual({ width: Math.floor(frame.width * scale), height: Math.floor(frame.height * scale) });
    }
  });

  it("badges run I, D, N from the right edge, each only when it applies", () => {
    const cases: [{ defaultValue: string | null; notNull: boolean }, boolean, string[]][] = [
      [{ defaultValue: null, notNull: false }, false, []],
      [{ defaultValue: "", notNull: true }, false, ["D", "N"]],
      [{ defaultValue: null, notNull: true }, true, ["I", "N"]],
      [{ defaultValue: "now()", notNull: true }, true, ["I", "D", "N"]],
    ];
    for (const [column, indexed, badges] of cases) expect(columnBadges(column, indexed)).toEqual(badges);
  });

  it("cuts a long text at its end and appends ...", () => {
    const measure = (s: string) => s.length * 10;
    expect(fitText(measure, "short", 100)).toBe("short");
    expect(fitText(measure, "a_very_long_column_name", 100)).toBe("a_very_...");
    expect(measure(fitText(measure, "a_very_long_column_name", 100))).toBeLessThanOrEqual(100);
    expect(fitText(measure, "abc", 20)).toBe("...");
  });

  it("an edge runs from the referencing row's right edge to the referenced row's left edge; one naming a hidden column is skipped", () => {
    const nodes = buildNodes("s", [table("a", ["id"]), table("b", ["id", "a_id"])], {});
    nodes[1]!.position = { x: 500, y: 0 };
    const edges = buildEdges([
      { fromTable: "b", fromColumn: "a_id", toTable: "a", toColumn: "id" },
      { fromTable: "b", fromColumn: "gone", toTable: "a", toColumn: "id" },
      { fromTable: "c", fromColumn: "x", toTable: "a", toColumn: "id" },
    ]);
    expect(edgeLines(nodes, edges)).toEqual([{ sx: 788, sy: 36 + 32 + 16, tx: 0, ty: 36 + 16 }]);
  });
});
