import { describe, expect, it } from "vitest";
import { createMatcher, fuzzyScore } from "../matcher";
import { loadFuzzySearch } from "../loader";

describe("fuzzy matcher", () => {
  it.each([
    ["New Query", "nqy", true], ["New Query", "nqz", false], ["PostgreSQL prod", "pgprod", true], ["abc_b", "bc", true],
    ["Local Postgres", "LOCAL", true], ["", "a", false], ["anything", "", true],
  ])("%j against %j matches: %j", (text, query, matches) => {
    expect(fuzzyScore(text, query) !== null).toBe(matches);
  });

  it("answers only matches, best first: exact, then prefix, then word starts", () => {
    const m = createMatcher();
    m.updateItems(["Shop replica", "Postgres", "Cache", "my postgres copy", "Postgres staging", "xpxoxsxtxgxrxexs"]);
    expect(m.search("postgres")).toEqual([1, 4, 3, 5]);
    expect(m.search("zzz")).toEqual([]);
    m.clearItems();
    expect(m.search("postgres")).toEqual([]);
  });

  it("the loader hands out one module, once", async () => {
    const [a, b] = await Promise.all([loadFuzzySearch(), loadFuzzySearch()]);
    expect(a).toBe(b);
    const m = a.create();
    m.updateItems(["alpha", "beta"]);
    expect(m.search("bt")).toEqual([1]);
    m.free();
  });
});
