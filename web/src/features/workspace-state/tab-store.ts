// The database window's open tabs: their order, the active one, and the order
// in which they were last activated (closing the active tab goes back to the
// previous one, not to its neighbour). Tabs live in memory only.
import { createStore, type Store } from "../../shared/store";
import type { TableEntry, TableType } from "../dialect";

export const TabKind = {
  Create: 0, Preview: 1, Edit: 2, Query: 3, Dashboard: 4, SchemaManager: 5,
  FunctionManager: 6, TriggerManager: 7, ExtensionManager: 8, KeyDetail: 9, KeyConsole: 10,
} as const;
export type TabKind = (typeof TabKind)[keyof typeof TabKind];

export interface SavedQueryRef { qid: string; name: string }
export interface KvKeyRef { namespace: { id: string; title?: string | null }; key: { type: string; value: string } }

export type TabData =
  | { type: typeof TabKind.Create; defaultSchema?: string }
  | { type: typeof TabKind.Preview; entry: TableEntry; tableType: TableType }
  | { type: typeof TabKind.Edit; entry: TableEntry }
  | { type: typeof TabKind.Query; query: SavedQueryRef }
  | { type: typeof TabKind.Dashboard }
  | { type: typeof TabKind.SchemaManager; defaultSchema?: string }
  | { type: typeof TabKind.FunctionManager }
  | { type: typeof TabKind.TriggerManager }
  | { type: typeof TabKind.ExtensionManager }
  | { type: typeof TabKind.KeyDetail; entry: KvKeyRef }
  | { type: typeof TabKind.KeyConsole };

/** Unique among open tabs: it names the tab's panel and decides identity. */
export function tabKey(tab: TabData): string {
  switch (tab.type) {
    case TabKind.Create: return "NewTable";
    case TabKind.Preview: return `${tab.tableType}:${tab.entry.schema}.${tab.entry.table}`;
    case TabKind.Edit: return `edit:${tab.entry.schema}.${tab.entry.table}`;
    case TabKind.Query: return tab.query.qid;
    case TabKind.Dashboard: return "Dashboard";
    case TabKind.SchemaManager: return "SchemaManager";
    case TabKind.FunctionManager: return "FunctionManager";
    case TabKind.TriggerManager: return "TriggerManager";
    case TabKind.ExtensionManager: return "ExtensionManager";
    case TabKind.KeyDetail: return `kv:${tab.entry.namespace.id}.${tab.entry.key.value}`;
    case TabKind.KeyConsole: return "KeyConsole";
  }
}

/** Keys of different kinds cannot collide except a key detail's; its identity also needs the key's type. */
export function sameTab(a: TabData, b: TabData): boolean {
  if (a.type !== b.type) return false;
  if (a.type === TabKind.KeyDetail && b.type === TabKind.KeyDetail) {
    return a.entry.namespace.id === b.entry.namespace.id && a.entry.key.type === b.entry.key.type && a.entry.key.value === b.entry.key.value;
  }
  return tabKey(a) === tabKey(b);
}

export const TabStep = { Prev: -2, Next: -1 } as const;
export type SwitchTarget = typeof TabStep.Prev | typeof TabStep.Next | number | TabData;

export interface TabState { tabsData: TabData[]; activeTab: TabData | null; tabHistory: TabData[] }
export interface TabPair { from: TabData; to: TabData }

const empty = (): TabState => ({ tabsData: [], activeTab: null, tabHistory: [] });
const indexOf = (list: readonly TabData[], tab: TabData) => list.findIndex((t) => sameTab(t, tab));

export interface TabStore extends Store<TabState> {
  setActiveTab(tab: TabData): void;
  setTabsData(list: TabData[]): void;
  tabExist(tab: TabData): boolean;
  switchTabTo(target: SwitchTarget): void;
  replaceTab(pairs: TabPair | TabPair[]): void;
  closeTab(tabs: TabData | TabData[]): void;
  closeOtherTabs(tab: TabData): void;
  resetTabs(): void;
}

export function createTabStore(): TabStore {
  const store = createStore<TabState>(empty());
  const activate = (state: TabState, tab: TabData): TabState => ({
    ...state,
    activeTab: tab,
    tabHistory: [...state.tabHistory.filter((t) => !sameTab(t, tab)), tab],
  });
  const self: TabStore = {
    ...store,
    setActiveTab(tab) { store.set(activate(store.get(), tab)); },
    setTabsData(list) { store.set({ ...store.get(), tabsData: [...list] }); },
    tabExist(tab) { return indexOf(store.get().tabsData, tab) >= 0; },
    switchTabTo(target) {
      const state = store.get();
      const count = state.tabsData.length;
      if (typeof target === "number") {
        if (target === TabStep.Prev || target === TabStep.Next) {
          const at = state.activeTab ? indexOf(state.tabsData, state.activeTab) : -1;
          if (at < 0) return;
          const next = target === TabStep.Next ? (at + 1) % count : at === 0 ? count - 1 : at - 1;
          store.set(activate(state, state.tabsData[next]!));
        } else if (Number.isInteger(target) && target >= 1 && target <= count) {
          store.set(activate(state, state.tabsData[target - 1]!));
        }
        return;
      }
      const open = indexOf(state.tabsData, target);
      if (open >= 0) {
        store.set(activate(state, state.tabsData[open]!));
        return;
      }
      const active = state.activeTab ? indexOf(state.tabsData, state.activeTab) : -1;
      const tabsData = [...state.tabsData];
      if (active >= 0) tabsData.splice(active + 1, 0, target);
      else tabsData.push(target);
      store.set(activate({ ...state, tabsData }, target));
    },
    replaceTab(pairs) {
      const list = Array.isArray(pairs) ? pairs : [pairs];
      const state = store.get();
      const open = list.filter((p) => indexOf(state.tabsData, p.from) >= 0);
      if (open.length === 0) return;
      const swap = (tab: TabData) => open.find((p) => sameTab(p.from, tab))?.to ?? tab;
      const active = state.activeTab ? swap(state.activeTab) : null;
      store.set({ tabsData: state.tabsData.map(swap), activeTab: active, tabHistory: state.tabHistory.map(swap) });
    },
    closeTab(tabs) {
      const list = Array.isArray(tabs) ? tabs : [tabs];
      const state = store.get();
      const closing = (tab: TabData) => list.some((c) => sameTab(c, tab));
      if (!state.tabsData.some(closing)) return;
      const tabsData = state.tabsData.filter((t) => !closing(t));
      if (tabsData.length === 0) {
        store.set(empty());
        return;
      }
      const tabHistory = state.tabHistory.filter((t) => !closing(t));
      let activeTab = state.activeTab;
      if (activeTab && closing(activeTab)) activeTab = tabHistory[tabHistory.length - 1] ?? tabsData[0] ?? null;
      store.set({ tabsData, activeTab, tabHistory });
    },
    closeOtherTabs(tab) {
      const open = store.get().tabsData.find((t) => sameTab(t, tab)) ?? tab;
      store.set({ tabsData: [open], activeTab: open, tabHistory: [open] });
    },
    resetTabs() { store.set(empty()); },
  };
  return self;
}

/** The page's tab store. */
export const tabStore = createTabStore();
