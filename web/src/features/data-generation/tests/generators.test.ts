// Building the batch-insert options from what the user typed.
import { describe, expect, it } from "vitest";
import { buildOptions, exportFileName, newGenerator, parseCount, type GeneratorDraft } from "../generators";

const bounded = (type: "RandomInteger" | "RandomFloat" | "RandomText", min: string, max: string): GeneratorDraft => ({ type, options: { min, max } });

describe("row count", () => {
  it.each([["1000", 1000], ["12abc", 12], ["10000", 10000], ["0", null], ["", null], ["abc", null], ["-5", null], [" 7", null]])("%j -> %s", (text, n) => {
    expect(parseCount(text)).toBe(n);
  });
});

describe("options", () => {
  it("bounds typed in either order are sent smaller first; negative integers are fine", () => {
    expect(buildOptions([{ name: "a", values: [bounded("RandomInteger", "100", "0")] }, { name: "b", values: [bounded("RandomInteger", "-5", "-9")] }], "3"))
      .toEqual({ count: 3, columns: [
        { name: "a", values: [{ type: "RandomInteger", options: { min: 0, max: 100 } }] },
        { name: "b", values: [{ type: "RandomInteger", options: { min: -9, max: -5 } }] },
      ] });
  });
  it.each([
    ["a float bound that is not a number", [bounded("RandomFloat", "abc", "1")], "10"],
    ["a negative text length", [bounded("RandomText", "-1", "4")], "10"],
    ["a row count of 0", [newGenerator("RandomUuid")], "0"],
  ])("%s leaves no options", (_, values, count) => {
    expect(buildOptions([{ name: "a", values }, { name: "b", values: [] }], count)).toBeNull();
  });
  it("a table where no column has a generator is sent with empty lists: rows of defaults", () => {
    expect(buildOptions([{ name: "a", values: [] }, { name: "b", values: [] }], "1000"))
      .toEqual({ count: 1000, columns: [{ name: "a", values: [] }, { name: "b", values: [] }] });
  });
  it("columns without generators are sent with empty lists, plain kinds as they are", () => {
    expect(buildOptions([{ name: "a", values: [] }, { name: "b", values: [newGenerator("Custom"), newGenerator("RandomIpAddress"), newGenerator("RandomFloat")] }], "10,000".replaceAll(",", "")))
      .toEqual({ count: 10000, columns: [{ name: "a", values: [] }, { name: "b", values: [
        { type: "Custom", options: { value: "", raw: false } }, { type: "RandomIpAddress", options: { contain: "IPv4/IPv6" } },
        { type: "RandomFloat", options: { min: 0, max: 100 } },
      ] }] });
  });
  it("the export file name", () => {
    expect(exportFileName({ schema: "public", table: "t" })).toBe("insert-public.t");
  });
});
