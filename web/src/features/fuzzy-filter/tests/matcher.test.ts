// The compiled matcher as the pages use it (scores and orderings in detail are
// the native tests' in components/fuzzy-search).
import { describe, expect, it } from "vitest";
import { loadFuzzySearch } from "../loader";

const matches = async (text: string, query: string) => {
  const m = (await loadFuzzySearch()).create();
  m.updateItems([text]);
  const found = m.search(query).length === 1;
  m.free();
  return found;
};

describe("fuzzy matcher", () => {
  it.each([
    ["New Query", "nqy", true], ["New Query", "nqz", false], ["PostgreSQL prod", "pgprod", true], ["abc_b", "bc", true],
    ["Local Postgres", "LOCAL", true], ["", "a", false], ["anything", "", true], ["Übersicht", "über", true], ["日本語テーブル", "本テ", true],
    ["é", "\u00c3", false], ["tab\u0000le", "table", true],
  ])("%j against %j matches: %j", async (text, query, expected) => {
    expect(await matches(text, query)).toBe(expected);
  });

  it("answers only matches, best first: exact, then prefix, then word starts", async () => {
    const m = (await loadFuzzySearch()).create();
    m.updateItems(["Shop replica", "Postgres", "Cache", "my postgres copy", "Postgres staging", "xpxoxsxtxgxrxexs"]);
    expect(m.search("postgres")).toEqual([1, 4, 3, 5]);
    expect(m.search("zzz")).toEqual([]);
    m.clearItems();
    expect(m.search("postgres")).toEqual([]);
    m.updateItems([]);
    expect(m.search("p")).toEqual([]);
    m.free();
  });

  it("keeps instances apart and survives many items", async () => {
    const module = await loadFuzzySearch();
    const a = module.create();
    const b = module.create();
    a.updateItems(Array.from({ length: 5000 }, (_, i) => `public.table_${i}`));
    b.updateItems(["alpha", "beta"]);
    expect(a.search("table_4999")[0]).toBe(4999);
    expect(b.search("bt")).toEqual([1]);
    a.free();
    b.free();
  });

  it("the loader hands out one module, once", async () => {
    const [a, b] = await Promise.all([loadFuzzySearch(), loadFuzzySearch()]);
    expect(a).toBe(b);
  });
});
