// Widget configurations, chart rows, the editor's reconciliation with the
// result's columns, the widget query's guards, and canvas placement.
import { describe, expect, it, vi } from "vitest";
import { reconcileOptions } from "../reconcile";
import {
  chartRows, nextColorIndex, newBar, newWidgetConfig, uniqueBy, barKey, type WidgetOptions,
} from "../widget-config";
import { duplicatePlace, storedPosition, widgetNames } from "../widget-layout";
import { NO_DATA_SOURCE, refreshPeriodMs, runWidgetQuery } from "../widget-query";

const output = { columns: [{ name: "n", datatype: "int4" }], rows: [[1]], rows_affected: null, duration: 0 };

describe("widget configuration", () => {
  it("new widgets from the menu", () => {
    expect(newWidgetConfig("composed")).toEqual({ name: "New Chart", source: "\n\n", interval: 20, options: { type: "composed", config: {
      layout: "horizontal", categoryDataKey: "", axis: { x: { hidden: false }, y: { hidden: true } }, bars: [], lines: [], areas: [] } } });
    expect(newWidgetConfig("table")).toEqual({ name: "New Table", source: "\n\n", interval: 20, options: { type: "table", config: {} } });
    expect(newWidgetConfig("pie", () => 0.999999)).toMatchObject({ name: "New Pie Chart", options: { config: { nameKey: "", dataKey: "", startColorIndex: 16 } } });
  });

  it("a new colour index always differs from the current one", () => {
    const draws = [3 / 17, 3 / 17, 5 / 17];
    expect(nextColorIndex(3, () => draws.shift()!)).toBe(5);
  });

  it("rows become objects by column name; big integers beyond the safe range and non-scalars become empty", () => {
    const columns = [{ name: "a" }, { name: "b" }, { name: "a" }, { name: "c" }, { name: "d" }];
    const rows = [[1, 2n ** 60n, "x", null, true], [2, 9007199254740991n, "y", new Uint8Array([1]), [1]], [3, -(2n ** 53n), "z", 1.5, { k: 1 }]];
    expect(chartRows(columns, rows)).toEqual([
      { a: "x", b: "", c: "", d: "" },
      { a: "y", b: 9007199254740991, c: "", d: "" },
      { a: "z", b: "", c: 1.5, d: "" },
    ]);
  });

  it("series with identical settings are drawn once", () => {
    const b = newBar("v", () => 0);
    expect(uniqueBy([b, { ...b }, { ...b, barSize: 4 }], barKey)).toHaveLength(2);
  });
});

describe("reconciling settings with the result", () => {
  const composed = (bars: string[], category = ""): WidgetOptions => ({ type: "composed", config: {
    layout: "horizontal", categoryDataKey: category, axis: { x: { hidden: false }, y: { hidden: true } },
    bars: bars.map((d) => newBar(d, () => 0)), lines: [{ dataKey: "gone", stroke: "#000000", type: "linear" }], areas: [],
  } });
  it.each([
    ["a dropped category becomes Auto, dropped series go", composed(["v", "old"], "old"), ["v"], { category: "", bars: ["v"], lines: 0 }],
    ["kept settings stay", composed(["v"], "k"), ["k", "v", "gone"], { category: "k", bars: ["v"], lines: 1 }],
  ])("%s", (_, options, columns, want) => {
    const next = reconcileOptions(options, { columns: columns.map((name) => ({ name })), rows: [] });
    if (next.type !== "composed") throw new Error("kind changed");
    expect(next.config.categoryDataKey).toBe(want.category);
    expect(next.config.bars.map((b) => b.dataKey)).toEqual(want.bars);
    expect(next.config.lines).toHaveLength(want.lines);
  });

  it("a pie picks the first all-text column as label and the first all-number column as value", () => {
    const pie: WidgetOptions = { type: "pie", config: { nameKey: "", dataKey: "", startColorIndex: 0 } };
    const result = { columns: [{ name: "n" }, { name: "empty" }, { name: "label" }, { name: "big" }], rows: [[1, null, "a", 5n], [null, null, "b", 7n]] };
    expect(reconcileOptions(pie, result)).toEqual({ type: "pie", config: { nameKey: "label", dataKey: "n", startColorIndex: 0 } });
    // No fitting column: the first one; no columns at all: nothing to pick.
    expect(reconcileOptions(pie, { columns: [{ name: "x" }], rows: [[true]] })).toMatchObject({ config: { nameKey: "x", dataKey: "x" } });
    expect(reconcileOptions(pie, { columns: [], rows: [] })).toEqual(pie);
  });
});

describe("running a widget's query", () => {
  const deps = (readonly: boolean, isReadonly: boolean) => ({
    readonly, readonlyError: "read-only", statementReadonly: vi.fn(async () => isReadonly), query: vi.fn(async () => output),
  });
  it("a blank source fails without calling the back end", async () => {
    const d = deps(false, true);
    await expect(runWidgetQuery(d, " \n\t")).rejects.toThrow(NO_DATA_SOURCE);
    expect(d.query).not.toHaveBeenCalled();
  });
  it("on a read-only connection a writing statement is refused before it runs", async () => {
    const d = deps(true, false);
    await expect(runWidgetQuery(d, "DELETE FROM t")).rejects.toThrow("read-only");
    expect(d.statementReadonly).toHaveBeenCalledWith("DELETE FROM t");
    expect(d.query).not.toHaveBeenCalled();
  });
  it("a reading statement runs; a writable connection skips the test", async () => {
    const ro = deps(true, true);
    await expect(runWidgetQuery(ro, "SELECT 1")).resolves.toBe(output);
    const rw = deps(false, false);
    await runWidgetQuery(rw, "SELECT 1");
    expect(rw.statementReadonly).not.toHaveBeenCalled();
  });
  it.each([[0, null], [2, 5000], [5, 5000], [20, 20000]])("interval %i waits %s ms", (interval, ms) => {
    expect(refreshPeriodMs(interval)).toBe(ms);
  });
});

describe("canvas placement", () => {
  it("a drag past the origin is stored at 0, in whole numbers", () => {
    expect(storedPosition({ x: -40.2, y: 12.6 })).toEqual({ x: 0, y: 13 });
  });
  it("a copy of a widget at (100, 100) lands at (136, 136) with the same size", () => {
    const widget = { wid: "w", x: 100, y: 100, width: 300, height: 240, config: newWidgetConfig("table") };
    expect(duplicatePlace({ position: { x: 100.4, y: 100 } }, widget)).toEqual({ x: 136, y: 136, width: 300, height: 240 });
  });
  it("the search names each widget once, in collation order", () => {
    const w = (name: string) => ({ wid: name, x: 0, y: 0, width: 1, height: 1, config: { ...newWidgetConfig("table"), name } });
    expect(widgetNames([w("b"), w("Ä"), w("a"), w("b")], "de")).toEqual(["a", "Ä", "b"]);
  });
});
