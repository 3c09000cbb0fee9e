import { describe, expect, it } from "vitest";
import { TabKind, TabStep, createTabStore, tabKey, type TabData } from "../tab-store";

const preview = (table: string, tableType: "table" | "view" = "table"): TabData => ({ type: TabKind.Preview, entry: { schema: "public", table }, tableType });
const edit = (table: string): TabData => ({ type: TabKind.Edit, entry: { schema: "public", table } });
const query = (qid: string, name = qid): TabData => ({ type: TabKind.Query, query: { qid, name } });
const keys = (list: readonly TabData[]) => list.map(tabKey);

function opened(...tabs: TabData[]) {
  const store = createTabStore();
  for (const tab of tabs) store.switchTabTo(tab);
  return store;
}

describe("tab store", () => {
  it.each([
    [preview("users"), "table:public.users"], [preview("users", "view"), "view:public.users"], [edit("users"), "edit:public.users"],
    [query("q-1"), "q-1"], [{ type: TabKind.Create }, "NewTable"], [{ type: TabKind.Dashboard }, "Dashboard"],
    [{ type: TabKind.KeyDetail, entry: { namespace: { id: "0" }, key: { type: "text", value: "k" } } }, "kv:0.k"],
  ] as [TabData, string][])("key of %j is %s", (tab, key) => expect(tabKey(tab)).toBe(key));

  it("opening an open tab activates it; a view and a table of one name, and a table's preview and edit, are different tabs", () => {
    const store = opened(preview("users"), preview("users", "view"), edit("users"), preview("users"));
    expect(keys(store.get().tabsData)).toEqual(["table:public.users", "view:public.users", "edit:public.users"]);
    expect(tabKey(store.get().activeTab!)).toBe("table:public.users");
    expect(store.tabExist(query("q-1", "other name"))).toBe(false);
  });

  it("a new tab opens right after the active one", () => {
    const store = opened(preview("a"), preview("b"), preview("c"));
    store.switchTabTo(1);
    store.switchTabTo(preview("d"));
    expect(keys(store.get().tabsData)).toEqual(["table:public.a", "table:public.d", "table:public.b", "table:public.c"]);
  });

  it("closing the active tab goes back to the one active before it; closing another keeps the active one", () => {
    const store = opened(preview("a"), preview("b"), preview("c"));
    store.switchTabTo(1); // a, history b... then a
    store.switchTabTo(3); // c
    store.closeTab(preview("c"));
    expect(tabKey(store.get().activeTab!)).toBe("table:public.a");
    store.closeTab(preview("b"));
    expect(tabKey(store.get().activeTab!)).toBe("table:public.a");
    store.closeTab(preview("nope"));
    expect(keys(store.get().tabsData)).toEqual(["table:public.a"]);
    store.closeTab(preview("a"));
    expect(store.get()).toEqual({ tabsData: [], activeTab: null, tabHistory: [] });
  });

  it("steps cycle and numbers outside the list do nothing", () => {
    const store = opened(preview("a"), preview("b"), preview("c"), preview("d"), preview("e"));
    store.switchTabTo(9);
    expect(tabKey(store.get().activeTab!)).toBe("table:public.e");
    store.switchTabTo(TabStep.Next);
    expect(tabKey(store.get().activeTab!)).toBe("table:public.a");
    store.switchTabTo(TabStep.Prev);
    expect(tabKey(store.get().activeTab!)).toBe("table:public.e");
    store.switchTabTo(0);
    expect(tabKey(store.get().activeTab!)).toBe("table:public.e");
    createTabStore().switchTabTo(TabStep.Next); // no active tab: nothing, no throw
  });

  it("replaces open tabs in place, in the history too, and keeps a replaced active tab active", () => {
    const store = opened(preview("a"), query("q", "old"), preview("b"));
    store.switchTabTo(query("q"));
    store.replaceTab([{ from: query("q"), to: query("q", "new") }, { from: preview("missing"), to: preview("x") }]);
    const s = store.get();
    expect(s.tabsData.map((t) => (t.type === TabKind.Query ? t.query.name : tabKey(t)))).toEqual(["table:public.a", "new", "table:public.b"]);
    expect(s.activeTab).toEqual(query("q", "new"));
    expect(s.tabHistory.filter((t) => t.type === TabKind.Query)).toEqual([query("q", "new")]);
    const before = store.get();
    store.replaceTab({ from: preview("missing"), to: preview("x") });
    expect(store.get()).toBe(before);
  });

  it("close other tabs leaves one tab with a history of itself", () => {
    const store = opened(preview("a"), preview("b"), preview("c"));
    store.closeOtherTabs(preview("b"));
    expect(store.get()).toEqual({ tabsData: [preview("b")], activeTab: preview("b"), tabHistory: [preview("b")] });
  });
});
