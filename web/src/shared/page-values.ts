// Start-up values that the back end's window script sets before any page code runs.
import type { ConnectionItem } from "./connection-record";

/** The database and backup windows always get their connection record. */
export function startupConnection(): ConnectionItem {
  return JSON.parse(globalThis.__CONNECTION ?? "null") as ConnectionItem;
}

export function startupSettingsTab(): string {
  const tab = globalThis.__DEFAULT_TAB;
  return typeof tab === "string" && tab ? tab : "general";
}
