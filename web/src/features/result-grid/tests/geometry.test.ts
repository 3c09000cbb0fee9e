import { describe, expect, it } from "vitest";
import {
  columnAt, columnRanges, contentOffset, defaultDataWidth, defaultIndexWidth, MAX_SIZER_HEIGHT, scrollIntoView, scrollSize, sizerHeight, sizerOffset,
  visibleColumns, visibleRows,
} from "../geometry";
import { bars, inTrack, onThumb, scrollForThumb } from "../scrollbars";

const sizes = { changed: { b: 200, "#": 60 }, defaultWidth: [56, 140, 140, 150] };
const ranges = columnRanges(["a", "b", "c"], sizes);

describe("geometry", () => {
  it("lays out the index column first, changed widths over defaults", () => {
    expect(ranges).toEqual([
      { start: 0, end: 60, width: 60 },
      { start: 60, end: 200, width: 140 },
      { start: 200, end: 400, width: 200 },
      { start: 400, end: 550, width: 150 },
    ]);
  });
  it("scrollable area: 32 a row plus reserve, total width plus 120", () => {
    expect(scrollSize(ranges, 10, 120)).toEqual({ width: 670, height: 440 });
  });
  it.each<[number, number, number, [number, number]]>([
    [0, 100, 10, [0, 4]],
    [31, 100, 10, [0, 5]],
    [32, 64, 10, [1, 3]],
    [0, 1000, 10, [0, 10]],
    [0, 100, 0, [0, 0]],
    [10_000, 100, 10, [10, 10]],
  ])("rows at scrollTop %d, height %d, %d rows", (top, h, n, want) => expect(visibleRows(top, h, n)).toEqual(want));
  it.each<[number, number, [number, number]]>([
    [0, 100, [0, 2]],
    [59, 2, [0, 2]],
    [60, 140, [1, 2]],
    [60, 141, [1, 3]],
    [0, 10_000, [0, 4]],
    [600, 100, [4, 4]],
  ])("columns at scrollLeft %d, width %d", (left, w, want) => expect(visibleColumns(ranges, left, w)).toEqual(want));
  it.each([[0, 0], [59, 0], [60, 1], [399, 2], [549, 3], [550, -1], [-1, -1]])("x %d is in column %d", (x, want) => expect(columnAt(ranges, x)).toBe(want));
  it.each<[number | null, boolean, number]>([[null, false, 140], [50, false, 140], [120.2, false, 145], [120, true, 168]])(
    "default width from measured %s (key %s) is %d", (m, pk, want) => expect(defaultDataWidth(m, pk)).toBe(want));
  // 12-pixel monospace digits are 7.2 wide: "99999" fits in 56, "1000000" (50.4) needs 67.
  it.each<[number | null, number]>([[null, 56], [36, 56], [40, 56], [43.2, 60], [50.4, 67]])(
    "index column for a largest number measured %s is %d wide", (m, want) => expect(defaultIndexWidth(m)).toBe(want));
  it.each<[string, number, number, { left: number; top: number }]>([
    ["already visible", 1, 0, { left: 0, top: 0 }],
    ["right of the view scrolls only as far as needed", 3, 0, { left: 150, top: 0 }],
    ["left of the view aligns its left edge", 1, 300, { left: 60, top: 0 }],
  ])("reveal: %s", (_n, col, scrollLeft, want) => {
    expect(scrollIntoView({ row: 0, range: ranges[col]! }, { scrollLeft, scrollTop: 0, width: 400, height: 200 })).toEqual(want);
  });
  it("reveal: a column wider than the view aligns to its left edge; a row below scrolls until fully visible", () => {
    expect(scrollIntoView({ row: 10, range: ranges[2]! }, { scrollLeft: 0, scrollTop: 0, width: 150, height: 200 })).toEqual({ left: 200, top: 152 });
  });
});

describe("tall results", () => {
  const view = 600;
  const million = scrollSize(ranges, 1_000_000, 120).height;
  it("a result within the cap scrolls one to one", () => {
    const h = scrollSize(ranges, 1000, 120).height;
    expect(sizerHeight(h)).toBe(h);
    expect(contentOffset(5000, h, view)).toBe(5000);
    expect(sizerOffset(5000, h, view)).toBe(5000);
  });
  it("a million rows fit under the cap and the sizer's end is the last row's end", () => {
    expect(sizerHeight(million)).toBe(MAX_SIZER_HEIGHT);
    const end = contentOffset(MAX_SIZER_HEIGHT - view, million, view);
    expect(end).toBe(million - view);
    const [, last] = visibleRows(end, view, 1_000_000);
    expect(last).toBe(1_000_000);
  });
  it.each([0, 1, 32_000_000 - 1234, million - view])("content offset %d survives the mapping both ways", (top) => {
    expect(contentOffset(sizerOffset(top, million, view), million, view)).toBeCloseTo(top, 6);
  });
  it("offsets are clamped to the content", () => {
    expect(sizerOffset(-5, million, view)).toBe(0);
    expect(sizerOffset(Number.MAX_SAFE_INTEGER, million, view)).toBe(MAX_SIZER_HEIGHT - view);
    expect(contentOffset(MAX_SIZER_HEIGHT * 2, million, view)).toBe(million - view);
  });
});

describe("scroll bars", () => {
  const view = { width: 400, height: 300, scrollWidth: 800, scrollHeight: 3000, scrollLeft: 0, scrollTop: 0 };
  it("exist only when the content is larger; the vertical track stops above the horizontal one", () => {
    const b = bars(view);
    expect(b.y).toMatchObject({ x: 388, y: 0, w: 12, h: 288, thumbStart: 4 });
    expect(b.x).toMatchObject({ x: 0, y: 288, w: 388, h: 12, thumbStart: 4 });
    expect(bars({ ...view, scrollWidth: 400, scrollHeight: 300 })).toEqual({ x: null, y: null });
  });
  it("thumb: visible fraction of the track, at least 32, proportional position", () => {
    expect(bars(view).y!.thumbLength).toBe(32); // 280 × 0.1 = 28 → 32
    expect(bars(view).x!.thumbLength).toBe(190); // 380 × 0.5
    const end = bars({ ...view, scrollTop: 2700 }).y!;
    expect(end.thumbStart + end.thumbLength).toBe(284);
  });
  it("hit area reaches 4 pixels inward; dragging maps back to the scroll position", () => {
    const y = bars(view).y!;
    expect(inTrack(y, 384, 10)).toBe(true);
    expect(inTrack(y, 383, 10)).toBe(false);
    expect(onThumb(y, 390, 20)).toBe(true);
    expect(scrollForThumb(y, 4)).toBe(0);
    expect(scrollForThumb(y, 4 + (280 - 32))).toBe(2700);
    expect(scrollForThumb(y, 1000)).toBe(2700);
  });
});
