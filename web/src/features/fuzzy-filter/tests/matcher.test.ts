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
    expect(Array.from(m.search("postgres"))).toEqual([1, 4, 3, 5]);
    expect(m.search("zzz")).toHaveLength(0);
    m.clearItems();
    expect(m.search("postgres")).toHaveLength(0);
    m.updateItems([]);
    expect(m.search("p")).toHaveLength(0);
    m.free();
  });

  it("keeps instances apart and survives many items", async () => {
    const module = await loadFuzzySearch();
    const a = module.create();
    const b = module.create();
    a.updateItems(Array.from({ length: 5000 }, (_, i) => `public.table_${i}`));
    b.updateItems(["alpha", "beta"]);
    expect(a.search("table_4999")[0]).toBe(4999);
    expect(Array.from(b.search("bt"))).toEqual([1]);
    a.free();
    b.free();
  });

  it("typing on narrows the last matches, and a new start searches all items again", async () => {
    const m = (await loadFuzzySearch()).create();
    m.updateItems(["orders_archive", "Order", "audit_log", "customer_orders", "invoice_row"]);
    const typed = ["o", "or", "ord", "ordx", "or", "a", "al"];
    const answers = typed.map((q) => Array.from(m.search(q)).sort((x, y) => x - y));
    expect(answers).toEqual([[0, 1, 2, 3, 4], [0, 1, 3, 4], [0, 1, 3], [], [0, 1, 3, 4], [0, 2], [2]]);
    // The search result is the caller's own: the next search does not change it.
    const kept = m.search("order");
    const before = Array.from(kept);
    m.search("a");
    expect(Array.from(kept)).toEqual(before);
    m.free();
  });

  it("the loader hands out one module, once", async () => {
    const [a, b] = await Promise.all([loadFuzzySearch(), loadFuzzySearch()]);
    expect(a).toBe(b);
  });
});
