import { describe, expect, it } from "vitest";
import { SortDirection } from "../../dialect";
import { consistentChoice, consistentSort, insertSuggestion, lastPage, nextSort, toggleColumn, typedPage, typedRange, wordAtCaret } from "../view-state";
import { createTableBus, followForeignKey, TableEventType, type TableEvent } from "../table-bus";

const asc = (name: string) => ({ name, type: SortDirection.Ascending });
const desc = (name: string) => ({ name, type: SortDirection.Descending });

describe("sort cycle", () => {
  it.each([
    [null, "a", asc("a")], [asc("b"), "a", asc("a")], [asc("a"), "a", desc("a")], [desc("a"), "a", null],
  ] as const)("%j + %s", (sort, name, want) => expect(nextSort(sort, name)).toEqual(want));
});

describe("column choice", () => {
  const all = ["a", "b", "c"];
  it.each<[string[] | null, string, string[] | null]>([
    [null, "b", ["a", "c"]], [["a", "c"], "a", ["c"]], [["c"], "a", ["a", "c"]], [["a", "c"], "b", null], [[], "b", ["b"]],
  ])("%j click %s", (choice, name, want) => expect(toggleColumn(choice, all, name)).toEqual(want));
  it("choosing all columns one by one ends in all", () => {
    let c: string[] | null = [];
    for (const name of all) c = toggleColumn(c, all, name);
    expect(c).toBeNull();
  });
  it.each<[string[] | null, string[] | undefined, string[] | null]>([
    [["a"], undefined, null], [["x"], all, null], [all, all, null], [["b"], all, ["b"]], [[], all, []],
  ])("consistent %j with %j", (choice, cols, want) => expect(consistentChoice(choice, cols)).toEqual(want));
  it("a sort on a missing column is dropped", () => {
    expect(consistentSort(asc("a"), ["a"])).toEqual(asc("a"));
    expect(consistentSort(asc("z"), ["a"])).toBeNull();
    expect(consistentSort(asc("a"), undefined)).toBeNull();
  });
});

describe("paging numbers", () => {
  it.each([[0, 100, 1], [100, 100, 1], [101, 100, 2], [250, 100, 3]])("count %i limit %i → last %i", (c, l, want) => expect(lastPage(c, l)).toBe(want));
  it.each([["3", 3], ["0", 1], ["-4", 1], ["x", 1], ["", 1], ["2.7", 2], ["1e300", Number.MAX_SAFE_INTEGER]])("page %j → %i", (t, want) => expect(typedPage(t)).toBe(want));
  it.each<[string, [number, number] | null]>([["2", [101, 200]], ["0", null], ["1.5", null], ["", null]])("range %j", (t, want) => expect(typedRange(t, 100)).toEqual(want));
});

describe("WHERE word under the caret", () => {
  it.each([
    ["id > 1", 0, "id"], ["id > 1", 2, "id"], ["id > 1", 3, ">"], ["id  x", 3, null], ["", 0, null], ["a AND b", 7, "b"],
  ] as const)("%j at %i", (text, caret, want) => expect(wordAtCaret(text, caret)?.word ?? null).toBe(want));
  it("a suggestion replaces the word and adds a blank unless one follows", () => {
    expect(insertSuggestion("i > 1", { start: 0, end: 1 }, "id")).toEqual({ text: "id > 1", caret: 3 });
    expect(insertSuggestion("id AN", { start: 3, end: 5 }, "AND")).toEqual({ text: "id AND ", caret: 7 });
  });
});

describe("following a key", () => {
  const target = { schema: "s", table: "parent" };
  it("an open target gets SetSearch at once", () => {
    const bus = createTableBus();
    const got: TableEvent[] = [];
    bus.listen(target, (m) => got.push(m));
    let activated = 0;
    followForeignKey(bus, target, `"a" = 1`, true, () => activated++);
    expect(got).toEqual([{ type: TableEventType.SetSearch, searchValue: `"a" = 1` }]);
    expect(activated).toBe(1);
  });
  it("a closed target gets it when its view first listens, once", () => {
    const bus = createTableBus();
    followForeignKey(bus, target, "x IS NULL", false, () => undefined);
    const got: TableEvent[] = [];
    bus.listen(target, (m) => got.push(m));
    bus.listen(target, () => undefined);
    expect(got.filter((m) => m.type === TableEventType.SetSearch)).toEqual([{ type: TableEventType.SetSearch, searchValue: "x IS NULL" }]);
  });
});
