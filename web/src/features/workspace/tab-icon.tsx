// The tab strip's icons, one per tab kind (a table view's by its table type),
// drawn as small line drawings so that they never depend on a font having a
// symbol character.
import type { ReactNode } from "react";
import { TabKind, type TabData } from "../workspace-state/tab-store";

const PATHS = {
  table: "M2.5 3h11v10h-11zM2.5 6.3h11M2.5 9.6h11M6.2 6.3V13",
  view: "M1.5 8s2.4-4.5 6.5-4.5S14.5 8 14.5 8 12.1 12.5 8 12.5 1.5 8 1.5 8zM8 6a2 2 0 1 0 0 4 2 2 0 0 0 0-4z",
  create: "M8 3v10M3 8h10",
  edit: "M2.5 3h7M2.5 6.3h5M2.5 9.6h3.5M9.2 13.2l.4-2.2 3.6-3.6 1.8 1.8-3.6 3.6z",
  sql: "M3 4.5h10M3 8h10M3 11.5h6",
  dashboard: "M2.5 3h11v10h-11zM5.5 10.5V8M8 10.5V5.5M10.5 10.5V7",
  schema: "M1.5 2.5h5v4h-5zM9.5 9.5h5v4h-5zM6.5 4.5h2.5v7h.5",
  function: "M10.5 2.5c-2 0-2.5 1-2.8 3l-1.2 6c-.3 1.5-.8 2-2.5 2M5 6.5h5",
  trigger: "M9 1.5 3.5 9H8l-1 5.5L12.5 7H8z",
  extension: "M2.5 5.5h3v-1a1.5 1.5 0 0 1 3 0v1h3v3h-1a1.5 1.5 0 0 0 0 3h1v2h-9z",
  key: "M6 7.5a3 3 0 1 1 2.1 2.9L6.5 12H5v1.5H3.5V15H2v-2.3l4.2-4.1A3 3 0 0 1 6 7.5z",
  ai: "M8 1.5l1.5 4 4 1.5-4 1.5-1.5 4-1.5-4-4-1.5 4-1.5z",
  connection: "M3 4c0-1.1 2.2-2 5-2s5 .9 5 2-2.2 2-5 2-5-.9-5-2zM3 4v8c0 1.1 2.2 2 5 2s5-.9 5-2V4M3 8c0 1.1 2.2 2 5 2s5-.9 5-2",
  reconnect: "M13 8a5 5 0 1 1-1.5-3.5M13 2.5v3h-3",
  backup: "M8 2.5v7M5 6.5l3 3 3-3M2.5 11v2.5h11V11",
};

export type LineIconName = keyof typeof PATHS;

function iconName(tab: TabData): LineIconName {
  switch (tab.type) {
    case TabKind.Preview: return tab.tableType === "view" ? "view" : "table";
    case TabKind.Create: return "create";
    case TabKind.Edit: return "edit";
    case TabKind.Query:
    case TabKind.KeyConsole: return "sql";
    case TabKind.Dashboard: return "dashboard";
    case TabKind.SchemaManager: return "schema";
    case TabKind.FunctionManager: return "function";
    case TabKind.TriggerManager: return "trigger";
    case TabKind.ExtensionManager: return "extension";
    case TabKind.KeyDetail: return "key";
    default: return "table";
  }
}

export function TabIcon({ tab }: { tab: TabData }): ReactNode {
  return <LineIcon name={iconName(tab)} className="ws-tab-icon" />;
}

/** One of the line drawings, at the tab strip's size. */
export function LineIcon({ name, className }: { name: LineIconName; className?: string }): ReactNode {
  return (
    <svg className={className} data-icon={name} width="14" height="14" viewBox="0 0 16 16" aria-hidden="true"
      fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" strokeLinejoin="round">
      <path d={PATHS[name]} />
    </svg>
  );
}
