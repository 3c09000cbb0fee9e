import { describe, expect, test } from "vitest";
import { joined, moved, windowAt, WINDOW_CHARS } from "../src/shared/ui/text-window";

const text = "abcdefghij"; // windows of 4 below

describe("text window", () => {
  test.each([
    { start: 0, shown: "abcd" },
    { start: 4, shown: "efgh" },
    { start: 8, shown: "ghij" }, // clamped: a window is full while the text allows
    { start: -3, shown: "abcd" },
    { start: 99, shown: "ghij" },
  ])("window at $start shows $shown, and the three parts are the text", ({ start, shown }) => {
    const w = windowAt(text, start, 4);
    expect(w.shown).toBe(shown);
    expect(joined(w)).toBe(text);
  });

  test("a window never splits a character of two code units", () => {
    const t = `ab😀cd😀ef`; // 😀 is two code units, at 2–3 and 6–7
    for (let start = 0; start < t.length; start++) {
      const w = windowAt(t, start, 3);
      expect(joined(w)).toBe(t);
      for (const part of [w.head, w.shown, w.tail]) expect(part).not.toMatch(/^[\udc00-\udfff]|[\ud800-\udbff]$/);
    }
  });

  test("typing into the window changes only its part of the whole value", () => {
    const w = windowAt(text, 4, 4);
    expect(joined(w, "EF-GH")).toBe("abcdEF-GHij");
    expect(joined(w, "")).toBe("abcdij");
  });

  test.each([
    { move: "next" as const, from: 0, shown: "efgh" },
    { move: "next" as const, from: 4, shown: "ghij" },
    { move: "previous" as const, from: 6, shown: "cdef" },
    { move: "previous" as const, from: 2, shown: "abcd" },
    { move: "first" as const, from: 6, shown: "abcd" },
    { move: "last" as const, from: 0, shown: "ghij" },
  ])("$move from $from shows $shown", ({ move, from, shown }) => {
    expect(moved(windowAt(text, from, 4), move, 4).shown).toBe(shown);
  });

  test("moving after an edit keeps the edit: the next window starts after what the window now holds", () => {
    const w = windowAt(text, 0, 4);
    const edited = { ...w, shown: "ABCDXY" };
    const next = moved(edited, "next", 4);
    expect(next.head).toBe("ABCDXY");
    expect(joined(next)).toBe("ABCDXYefghij");
  });

  test("a 5,000,000-character text is cut into windows of the default size that join back exactly", () => {
    const big = "0123456789".repeat(500_000);
    let w = windowAt(big, 0);
    let windows = 1;
    while (w.tail.length > 0) { w = moved(w, "next"); windows++; }
    expect(windows).toBe(big.length / WINDOW_CHARS);
    expect(joined(w)).toBe(big);
  });
});
