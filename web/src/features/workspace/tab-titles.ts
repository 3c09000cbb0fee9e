// What a tab shows: its title on the strip and its tooltip (also the window title's head).
import { t } from "../../shared/i18n/translation";
import { TabKind, type TabData } from "../workspace-state/tab-store";

export function tabTitle(tab: TabData): string {
  switch (tab.type) {
    case TabKind.Create: return t("newTable");
    case TabKind.Preview: case TabKind.Edit: return tab.entry.table;
    case TabKind.Query: return tab.query.name;
    case TabKind.Dashboard: return t("dashboard");
    case TabKind.SchemaManager: return t("schemaManager");
    case TabKind.FunctionManager: return t("functionManager");
    case TabKind.TriggerManager: return t("triggerManager");
    case TabKind.ExtensionManager: return t("extensionManager");
    case TabKind.KeyDetail: return tab.entry.key.value;
    case TabKind.KeyConsole: return t("console");
  }
}

export function tabTooltip(tab: TabData): string {
  switch (tab.type) {
    case TabKind.Preview: case TabKind.Edit: return `${tab.entry.schema}.${tab.entry.table}`;
    case TabKind.KeyDetail: return `${tab.entry.namespace.title || tab.entry.namespace.id} -> ${tab.entry.key.value}`;
    default: return tabTitle(tab);
  }
}

/** Whether the title is a name the user or the server gave (a table, a query, a key), not a text of the interface. */
export function tabTitleIsAName(tab: TabData): boolean {
  return tab.type === TabKind.Preview || tab.type === TabKind.Edit || tab.type === TabKind.Query || tab.type === TabKind.KeyDetail;
}
