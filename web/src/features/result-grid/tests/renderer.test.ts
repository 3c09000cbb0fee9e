import { describe, expect, it } from "vitest";
import { TimestampUnit, TimestampZone } from "../../column-transforms/rules";
import { columnRanges } from "../geometry";
import { DARK_COLORS, LIGHT_COLORS } from "../palette";
import { GridPainter, markerRects, pendingText, textRoom } from "../renderer";
import { dataOf, FONTS, frameOf } from "./frame";
import { RecordingContext } from "./recording-context";

const data = dataOf(
  [["id", "int4"], ["name", "text"], ["id2", "uuid"], ["at", "int8"]],
  Array.from({ length: 100 }, (_, i) => [i, i % 2 ? "" : `name ${i}`, "6f1c2f1e", BigInt(i) * 1000n]),
);

function paint(extra: Parameters<typeof frameOf>[1] = {}, d = data) {
  const ctx = new RecordingContext();
  new GridPainter(ctx).paint(frameOf(d, extra), 2);
  return ctx;
}

describe("drawing", () => {
  it("draws only the visible rows: index, then cells, at 8 px from the cell's left and the row's middle", () => {
    const ctx = paint({ height: 100 });
    const index = ctx.texts().filter((t) => t.color === LIGHT_COLORS.index).map((t) => [t.text, t.x, t.y]);
    expect(index).toEqual([["1", 8, 16], ["2", 8, 48], ["3", 8, 80], ["4", 8, 112]]);
    const row0 = ctx.texts().filter((t) => t.y === 16).map((t) => [t.text, t.x, t.color, t.font]);
    expect(row0).toEqual([
      ["1", 8, LIGHT_COLORS.index, FONTS.mono],
      ["0", 64, LIGHT_COLORS.number, FONTS.mono],
      ["name 0", 204, LIGHT_COLORS.text, FONTS.normal],
      ["6f1c2f1e", 344, LIGHT_COLORS.uuid, FONTS.mono],
      ["0", 484, LIGHT_COLORS.number, FONTS.mono],
    ]);
    expect(ctx.texts().find((t) => t.y === 48 && t.x === 204)).toMatchObject({ text: "EMPTY", color: LIGHT_COLORS.empty });
  });
  it("scrolled: the first row drawn is floor(scrollTop / 32), placed by the scroll offset", () => {
    const ctx = paint({ height: 64, scrollTop: 3200 - 64 - 10, startNumber: 101 });
    const index = ctx.texts().filter((t) => t.color === LIGHT_COLORS.index).map((t) => t.text);
    expect(index).toEqual(["198", "199", "200"]);
  });
  it("starts with the background, and the dark palette draws in its own colours", () => {
    expect(paint().ops[0]).toEqual({ op: "fillRect", x: 0, y: 0, w: 800, h: 400, color: LIGHT_COLORS.background });
    const dark = paint({ colors: DARK_COLORS });
    expect(dark.ops[0]).toMatchObject({ color: "#111" });
    expect(dark.texts().find((t) => t.text === "name 0")?.color).toBe("#cfcfcf");
  });
  it("timestamp columns draw valid numbers as dates", () => {
    const ranges = columnRanges(data.columns.map((c) => c.name), { changed: { at: 400 }, defaultWidth: [56, 140, 140, 140, 140] });
    const ctx = paint({ ranges, timestamps: new Map([[3, { type: TimestampUnit.MS, timeZone: TimestampZone.UTC }]]) });
    expect(ctx.texts().find((t) => t.y === 48 && t.x === 484)?.text).toBe("1970-01-01 00:00:01.000Z ms=1000");
  });
  it("a long text is cut to fit its cell", () => {
    const long = dataOf([["t", "text"]], [["x".repeat(200)]]);
    const text = paint({}, long).texts().find((t) => t.x === 64)!.text;
    expect(text.endsWith("…")).toBe(true);
    expect(text.length * 7).toBeLessThanOrEqual(140 - 16);
  });
  it("selection: one row gets the single-row fill; several get the multi fill and one outline per run", () => {
    const one = paint({ selected: new Set([1]) });
    expect(one.ops.filter((o) => o.op === "fillRect" && o.color === LIGHT_COLORS.selectedSingleRow)).toHaveLength(1);
    const many = paint({ selected: new Set([1, 2, 5]) });
    expect(many.ops.filter((o) => o.op === "fillRect" && o.color === LIGHT_COLORS.selectedMultipleRow)).toHaveLength(3);
    const outlines = many.ops.flatMap((o, i) => (o.op === "stroke" && o.color === LIGHT_COLORS.focusedCell ? [many.ops[i - 1]] : []));
    expect(outlines).toEqual([
      { op: "roundRect", x: 56.5, y: 32.5, w: 559, h: 63, r: 4 },
      { op: "roundRect", x: 56.5, y: 160.5, w: 559, h: 31, r: 4 },
    ]);
  });
  it("the focused cell's outline moves half a pixel inside the canvas at the edge", () => {
    const ctx = paint({ focused: { row: 0, col: 0 }, scrollLeft: 56 });
    const stroke = ctx.ops.findIndex((o) => o.op === "stroke" && o.color === LIGHT_COLORS.focusedCell);
    expect(ctx.ops[stroke - 1]).toEqual({ op: "roundRect", x: 0.5, y: 0.5, w: 139, h: 31, r: 4 });
  });
  it("deleted rows and pending cells", () => {
    const ctx = paint({ deletedRows: new Set([0]), updatedCells: new Map([[1 * 4 + 1, { value: "new", raw: false }], [2 * 4 + 1, null]]) });
    expect(ctx.ops.find((o) => o.op === "fillRect" && o.color === LIGHT_COLORS.deletedRowBackground)).toMatchObject({ x: 56, y: 0, w: 560, h: 32 });
    expect(ctx.texts().filter((t) => t.color === LIGHT_COLORS.updatedCellBorder).map((t) => t.text)).toEqual(["new", "NULL"]);
    expect(pendingText({ value: "", raw: false }, "Hex")).toBe("EMPTY");
    expect(pendingText("DefaultKeyword", "Hex")).toBe("DEFAULT");
  });
  it("no rows: the no-rows text, centred at 14 px", () => {
    const ctx = paint({}, dataOf([["a", "text"]], []));
    expect(ctx.texts()).toEqual([{ op: "text", text: "No Rows", x: 400, y: 200, font: FONTS.noRows, color: LIGHT_COLORS.foreignKeyIcon, align: "center" }]);
  });
  it("scroll bars only while the mouse is over the grid", () => {
    const thumbs = (c: RecordingContext) => c.ops.filter((o) => o.op === "fill" && (o.color === LIGHT_COLORS.scrollbar || o.color === LIGHT_COLORS.scrollbarHighlight));
    expect(thumbs(paint())).toHaveLength(0);
    expect(thumbs(paint({ showScrollbars: true }))).toEqual([{ op: "fill", color: LIGHT_COLORS.scrollbar }]);
    expect(thumbs(paint({ showScrollbars: true, highlightY: true }))).toEqual([{ op: "fill", color: LIGHT_COLORS.scrollbarHighlight }]);
  });
  it("foreign-key markers: reverse left of forward, right-aligned, and less room for text", () => {
    const range = { start: 100, end: 240, width: 140 };
    expect(markerRects(range, 1, { forward: true, reverse: true }).map((r) => [r.direction, r.x, r.y])).toEqual([[0, 208, 39], [1, 178, 39]]);
    expect(textRoom(140, { forward: true, reverse: true })).toBe(140 - 72);
    expect(textRoom(140, undefined)).toBe(124);
  });
  it("content width: widest drawn text plus 16, at least 80", () => {
    const painter = new GridPainter(new RecordingContext());
    const wide = dataOf([["t", "text"]], [["short"], ["a rather longer text"], [null]]);
    expect(painter.contentWidth(frameOf(wide), 0)).toBe(20 * 7 + 16);
    expect(painter.contentWidth(frameOf(data), 1)).toBe(80);
  });
  it("a scrolled frame reads only the cells that came into view, and draws what a fresh painter draws", () => {
    const read: number[] = [];
    const counted = { ...data, rows: { length: data.rows.length, cell: (r: number, c: number) => (read.push(r), data.rows.cell(r, c)) } };
    const ctx = new RecordingContext();
    const painter = new GridPainter(ctx);
    const frame = (extra: Parameters<typeof frameOf>[1]) => {
      read.length = 0;
      ctx.ops = [];
      painter.paint(frameOf(counted, { height: 100, ...extra }), 2);
      const fresh = new RecordingContext();
      new GridPainter(fresh).paint(frameOf(data, { height: 100, ...extra }), 2);
      expect(ctx.ops).toEqual(fresh.ops);
      return [...new Set(read)];
    };
    expect(frame({})).toEqual([0, 1, 2, 3]);
    expect(frame({ scrollTop: 40 })).toEqual([4]);
    expect(frame({ scrollTop: 40, colors: DARK_COLORS })).toEqual([]);
    // A new format, new widths or new pending edits change what is drawn.
    expect(frame({ scrollTop: 40, bytesFormat: "Hex" })).toEqual([1, 2, 3, 4]);
    const ranges = columnRanges(data.columns.map((c) => c.name), { changed: { name: 60 }, defaultWidth: [56, 140, 140, 140, 140] });
    expect(frame({ scrollTop: 40, bytesFormat: "Hex", ranges })).toEqual([1, 2, 3, 4]);
    const updatedCells = new Map([[2 * 4 + 1, { value: "new", raw: false }]]);
    expect(frame({ scrollTop: 40, bytesFormat: "Hex", ranges, updatedCells })).toEqual([]);
    expect(ctx.texts().filter((t) => t.color === LIGHT_COLORS.updatedCellBorder).map((t) => t.text)).toEqual(["new"]);
  });
});
