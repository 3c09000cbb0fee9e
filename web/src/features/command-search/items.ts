// The entries of the quick search, in their fixed order: actions, the stored
// connections, then the tables and saved queries of this window's connection.
import type { ConnectionItem } from "../../shared/connection-record";
import { t, tf } from "../../shared/i18n/translation";
import type { TablesMap } from "../catalog";
import type { Features, TableEntry, TableType } from "../dialect";
import type { QueryItem } from "../queries/commands";
import type { LineIconName } from "../workspace/tab-icon";

export const CommandItemType = {
  NewTable: 0, NewQuery: 1, AiAssistant: 2, ManageConnection: 3, Dashboard: 4, SchemaManager: 5, FunctionManager: 6,
  TriggerManager: 7, ExtensionManager: 8, Table: 9, Query: 10, Connection: 11, Reconnect: 12, KeyConsole: 13, BackupDatabase: 14,
} as const;
export type CommandItemType = (typeof CommandItemType)[keyof typeof CommandItemType];

export type CommandItem =
  | { type: typeof CommandItemType.Table; title: string; data: TableEntry; tableType: TableType }
  | { type: typeof CommandItemType.Query; title: string; data: QueryItem }
  | { type: typeof CommandItemType.Connection; title: string; data: ConnectionItem }
  | { type: Exclude<CommandItemType, 9 | 10 | 11>; title: string };

export interface CommandSources {
  isKv: boolean;
  features: Features;
  connections: readonly ConnectionItem[];
  tables: TablesMap | undefined;
  queries: readonly QueryItem[] | undefined;
}

const action = (type: Exclude<CommandItemType, 9 | 10 | 11>, title: string): CommandItem => ({ type, title });

export function commandItems(s: CommandSources): CommandItem[] {
  const T = CommandItemType;
  const connections: CommandItem[] = s.connections.map((c) => ({ type: T.Connection, title: tf("connectTo", c.name), data: c }));
  if (s.isKv) {
    return [
      action(T.KeyConsole, t("console")), action(T.AiAssistant, t("aiAssistant")), action(T.ManageConnection, t("manageConnection")),
      action(T.Reconnect, t("reconnect")), action(T.BackupDatabase, t("backupDatabase")), ...connections,
    ];
  }
  const items: CommandItem[] = [
    action(T.NewQuery, t("newQuery")), action(T.NewTable, t("newTable")), action(T.AiAssistant, t("aiAssistant")),
    action(T.ManageConnection, t("manageConnection")), action(T.Reconnect, t("reconnect")), action(T.Dashboard, t("dashboard")),
    action(T.SchemaManager, t("schemaManager")),
  ];
  if (s.features.functions) items.push(action(T.FunctionManager, t("functionManager")));
  if (s.features.triggers) items.push(action(T.TriggerManager, t("triggerManager")));
  if (s.features.extensions) items.push(action(T.ExtensionManager, t("extensionManager")));
  items.push(action(T.BackupDatabase, t("backupDatabase")), ...connections);
  for (const schema of Object.keys(s.tables ?? {})) {
    for (const table of s.tables![schema]!) {
      items.push({ type: T.Table, title: `${schema}.${table.name}`, data: { schema, table: table.name }, tableType: table.type });
    }
  }
  for (const query of s.queries ?? []) items.push({ type: T.Query, title: query.name, data: query });
  return items;
}

/** Schemas that hold the engine's own catalog, never the user's objects. */
const SYSTEM_SCHEMAS = new Set([
  "information_schema", "pg_catalog", "pg_toast", "crdb_internal", "mysql", "performance_schema", "sys", "system",
]);

export function isSystemSchema(schema: string): boolean {
  const name = schema.toLowerCase();
  return SYSTEM_SCHEMAS.has(name) || name.startsWith("pg_temp_") || name.startsWith("pg_toast_temp_");
}

/**
 * The shown order: the tables of system schemas after every other entry, each
 * part keeping its own order (the entries' order, or the matcher's best first),
 * so the user's own objects come before the catalog's.
 */
export function systemSchemasLast(items: readonly CommandItem[]): CommandItem[] {
  const own: CommandItem[] = [];
  const system: CommandItem[] = [];
  for (const item of items) (item.type === CommandItemType.Table && isSystemSchema(item.data.schema) ? system : own).push(item);
  return system.length === 0 ? (items as CommandItem[]) : [...own, ...system];
}

/** Where the selection goes on a key: Up from none is the last entry, Down from none the first; both stop at the ends. */
export function moveSelection(selected: number | null, count: number, key: "ArrowUp" | "ArrowDown"): number | null {
  if (count === 0) return null;
  if (selected === null) return key === "ArrowUp" ? count - 1 : 0;
  return key === "ArrowUp" ? Math.max(0, selected - 1) : Math.min(count - 1, selected + 1);
}

/** The row's icon: the table type's for a table, else the one of what the entry opens. */
export function commandIcon(item: CommandItem): LineIconName {
  const T = CommandItemType;
  switch (item.type) {
    case T.Table: return item.tableType === "view" ? "view" : "table";
    case T.NewTable: return "create";
    case T.NewQuery: case T.Query: case T.KeyConsole: return "sql";
    case T.AiAssistant: return "ai";
    case T.ManageConnection: case T.Connection: return "connection";
    case T.Reconnect: return "reconnect";
    case T.Dashboard: return "dashboard";
    case T.SchemaManager: return "schema";
    case T.FunctionManager: return "function";
    case T.TriggerManager: return "trigger";
    case T.ExtensionManager: return "extension";
    case T.BackupDatabase: return "backup";
  }
}

/** Entries titled by something the user named (a table, a saved query). */
export function isNamedItem(item: CommandItem): boolean {
  return item.type === CommandItemType.Table || item.type === CommandItemType.Query;
}
