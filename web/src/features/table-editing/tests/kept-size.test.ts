import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { readKeptSize, writeKeptSize } from "../kept-size";

describe("kept text-area sizes", () => {
  const store = new Map<string, string>();
  beforeEach(() => {
    (globalThis as { sessionStorage?: unknown }).sessionStorage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
    };
  });
  afterEach(() => { store.clear(); delete (globalThis as { sessionStorage?: unknown }).sessionStorage; });

  it.each([
    ["300,120", { width: 300, height: 120 }],
    ["96", { height: 96 }],
    ["", null],
    ["abc", null],
    ["300,", null],
    ["0,50", null],
    ["1,2,3", null],
  ] as const)("%j reads as %j", (text, want) => {
    store.set("k", text);
    expect(readKeptSize("k")).toEqual(want);
  });

  it("writes whole pixels, the width only when kept", () => {
    writeKeptSize("CellEditor-s.t.c", { width: 300.4, height: 99.6 });
    writeKeptSize("RowEditor-s.t.c", { height: 72.2 });
    expect(store.get("CellEditor-s.t.c")).toBe("300,100");
    expect(store.get("RowEditor-s.t.c")).toBe("72");
    expect(readKeptSize("missing")).toBeNull();
  });
});
