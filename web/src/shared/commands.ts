// Named wrappers over the back end's commands: one command each, with exactly
// the argument object the back end reads. Failures reject with the display
// text; callers show it (see ui/failure.ts) or deliberately let it go.
import { asArrayBuffer, invoke, listen } from "./ipc";
import { replyDecoder } from "./decoder/instance";
import type { PackedValue } from "./decoder/reader";
import type { Schema } from "./schema";
import { events } from "./settings/events";

// Records the back end reads into its own types stay opaque here; the feature
// modules that build them own their shape.
export type ConnectionConfig = { type: string; [key: string]: unknown };
export interface ConnectionItem { cid: string; name: string; config: ConnectionConfig }
export interface QueryItem { qid: string; name: string }
export interface QueryHistoryItem { hid: string; content: string; error: string | null; createdAt: number }
export interface WidgetItem { wid: string; width: number; height: number; x: number; y: number; config: unknown }
export interface ProviderItem { id: number; name: string; config: unknown; models: unknown }
export interface AgentItem { id: number; name: string; instructions: string }
export interface ChatItem { id: number; name: string; lastMessageAt: number | null; lastAccessedAt: number | null }
export interface ChatDetail { config: unknown; messages: unknown }
export interface QueryColumn { name: string; datatype: string }
export interface QueryOutput { columns: QueryColumn[]; rows: PackedValue[][]; rows_affected: bigint | null; duration: number }
export interface StatementPosition { startLine: number; startColumn: number; endLine: number; endColumn: number }
export interface DdlType { table: boolean; suggest: boolean }
export interface KvNamespace { id: string; title: string | null }
export interface KvKeyPage { keys: unknown[]; cursor: string | null }
export interface KvCommandReply { type: "keys" | "get" | "redisresponse" | "done"; value: unknown }
export interface UrlOption { scheme: string; host: string; username: string; password: string; port: number | null; path: string; query: unknown }
export type Theme = "auto" | "light" | "dark";
export type SettingsTab = "general" | "editor" | "table" | "keyboard-shortcuts" | "providers" | "agents";
export interface BackupEvent { type: "stdout" | "stdoutcompleted" | "stderr" | "exit" | "exitwithkill" | "ioerror"; value: unknown }

const decodePacked = async <T>(reply: unknown): Promise<T> => replyDecoder().decode<T>(asArrayBuffer(reply));

export const DatabaseCommands = {
  test: (config: ConnectionConfig) => invoke<string | null>("test", { config }),
  connect: (config: ConnectionConfig) => invoke<null>("connect", { config }),
  close: () => invoke<null>("close", {}),
  sql: {
    // The back end's rejection never reaches the decoder; the call resolves only once it has answered.
    select: async (sql: string) => decodePacked<PackedValue[][]>(await invoke("sql_select", { sql })),
    query: async (sql: string) => decodePacked<QueryOutput>(await invoke("sql_query", { sql })),
    execute: (sql: string) => invoke<null>("sql_execute", { sql }),
    transaction: async (sqls: string[]) => { await invoke("sql_transaction", { sqls }); },
    batchInsert: async (options: unknown) => { await invoke("sql_batch_insert", { options }); },
    batchInsertPreview: (options: unknown) => invoke<string>("sql_batch_insert_preview", { options }),
    exportBatchInsert: (path: string, options: unknown) => invoke<null>("sql_export_batch_insert", { path, options }),
  },
  kv: {
    namespaces: () => invoke<KvNamespace[]>("kv_namespaces", {}),
    keys: (namespace: string, cursor: string | null, search: string | null) =>
      invoke<KvKeyPage>("kv_keys", { namespace, cursor, search: search ? search : null }),
    get: (namespace: string, key: string) => invoke<unknown>("kv_get", { namespace, key }),
    getContent: (namespace: string, key: string) => invoke<unknown>("kv_get_content", { namespace, key }),
    downloadContent: (namespace: string, key: string, path: string) => invoke<null>("kv_download_content", { namespace, key, path }),
    set: (namespace: string, key: string, value: unknown) => invoke<null>("kv_set", { namespace, key, value }),
    delete: (namespace: string, key: string) => invoke<null>("kv_delete", { namespace, key }),
    runCommand: (namespace: string, command: string, readonly: boolean) =>
      invoke<KvCommandReply>("kv_run_command", { namespace, command, readonly }),
  },
};

/** Reads a per-connection value; every failure on the way (rejection, null, bad JSON, wrong shape) gives null. */
export async function getStorage<T>(cid: string, key: string, schema: Schema<T>): Promise<T | null> {
  try {
    const text = await invoke<unknown>("get_storage", { cid, key });
    if (typeof text !== "string") return null;
    const value: unknown = JSON.parse(text);
    return schema(value) ? value : null;
  } catch {
    return null;
  }
}

/**
 * Writes a per-connection value as JSON. When a default is given and the value is
 * that default (strict equality), the row is deleted instead, so reading it back
 * yields null and the caller's default.
 */
export function setStorage<T>(cid: string, key: string, value: T, ...defaultValue: [T?]): Promise<void> {
  const sameAsDefault = defaultValue.length > 0 && value === defaultValue[0];
  const call = sameAsDefault
    ? invoke("delete_storage", { cid, key })
    : invoke("set_storage", { cid, key, value: JSON.stringify(value) });
  return call.then(() => undefined);
}

export const StoreCommands = {
  createConnection: (name: string, config: ConnectionConfig) => invoke<string>("create_connection", { name, config }),
  updateConnection: (cid: string, name: string, config: ConnectionConfig) => invoke<null>("update_connection", { cid, name, config }),
  deleteConnection: (cid: string) => invoke<null>("delete_connection", { cid }),
  connectionList: () => invoke<ConnectionItem[]>("connection_list", {}),
  connectionSort: (cids: string[]) => invoke<null>("connection_sort", { cids }),
  createQuery: (cid: string, name: string, content = "") => invoke<string>("create_query", { cid, name, content }),
  importQuery: (cid: string, path: string) => invoke<unknown>("import_query", { cid, path }),
  queryContent: (qid: string) => invoke<string>("query_content", { qid }),
  updateQuery: (qid: string, content: string) => invoke<null>("update_query", { qid, content }),
  duplicateQuery: (qid: string) => invoke<unknown>("duplicate_query", { qid }),
  renameQuery: (qid: string, name: string) => invoke<null>("rename_query", { qid, name }),
  exportQuery: (qid: string, path: string) => invoke<null>("export_query", { qid, path }),
  deleteQuery: (qid: string) => invoke<null>("delete_query", { qid }),
  queryList: (cid: string) => invoke<QueryItem[]>("query_list", { cid }),
  createQueryHistory: (cid: string, qid: string, content: string, errorContent: string | null) =>
    invoke<unknown>("create_query_history", { cid, qid, content, errorContent }),
  clearQueryHistory: (qid: string) => invoke<unknown>("clear_query_history", { qid }),
  queryHistoryList: (qid: string, page: number, limit: number) => invoke<QueryHistoryItem[]>("query_history_list", { qid, page, limit }),
  createWidget: (cid: string, x: number, y: number, width: number, height: number, config: unknown) =>
    invoke<string>("create_widget", { cid, x, y, width, height, config }),
  deleteWidget: (wid: string) => invoke<null>("delete_widget", { wid }),
  widgetList: (cid: string) => invoke<WidgetItem[]>("widget_list", { cid }),
  updateWidgetPosition: (wid: string, x: number, y: number) =>
    invoke<null>("update_widget_position", { wid, x: Math.round(x), y: Math.round(y) }),
  updateWidgetSize: (wid: string, width: number, height: number) => invoke<null>("update_widget_size", { wid, width, height }),
  updateWidgetConfig: (wid: string, config: unknown) => invoke<null>("update_widget_config", { wid, config }),
  getStorage,
  setStorage,
  deleteStorage: (cid: string, key: string) => invoke<null>("delete_storage", { cid, key }),
  providerList: () => invoke<ProviderItem[]>("provider_list", {}),
  createProvider: (provider: Omit<ProviderItem, "id">) =>
    invoke<number>("create_provider", { name: provider.name, config: provider.config, models: provider.models }),
  updateProvider: (provider: ProviderItem) =>
    invoke<null>("update_provider", { id: provider.id, name: provider.name, config: provider.config, models: provider.models }),
  deleteProvider: (id: number) => invoke<null>("delete_provider", { id }),
  providerResolveSecret: (value: string) => invoke<string>("provider_resolve_secret", { value }),
  chatList: (cid: string) => invoke<ChatItem[]>("chat_list", { cid }),
  createChat: (cid: string) => invoke<number>("create_chat", { cid }),
  deleteChat: (id: number) => invoke<null>("delete_chat", { id }),
  deleteAllChats: (cid: string) => invoke<ChatItem>("delete_all_chats", { cid }),
  getChatDetail: (id: number) => invoke<ChatDetail>("get_chat_detail", { id }),
  updateChatName: (id: number, name: string) => invoke<null>("update_chat_name", { id, name }),
  updateChatConfig: (id: number, config: unknown) => invoke<null>("update_chat_config", { id, config }),
  updateChatMessages: (id: number, messages: unknown) => invoke<unknown>("update_chat_messages", { id, messages }),
  agentList: () => invoke<AgentItem[]>("agent_list", {}),
  createAgent: (name: string, instructions: string) => invoke<number>("create_agent", { name, instructions }),
  updateAgent: (id: number, name: string, instructions: string) => invoke<null>("update_agent", { id, name, instructions }),
  deleteAgent: (id: number) => invoke<null>("delete_agent", { id }),
};

export const SqlTextCommands = {
  format: (sql: string) => invoke<string>("format", { sql }),
  minify: (db: string, sql: string) => invoke<string>("minify", { db, sql }),
  statementsPosition: (db: string, sql: string) => invoke<StatementPosition[]>("statements_position", { db, sql }),
  statementReadonly: (db: string, sql: string) => invoke<boolean>("statement_readonly", { db, sql }),
  ddlType: (db: string, sqls: string[]) => invoke<DdlType>("ddl_type", { db, sqls }),
};

export const SystemCommands = {
  fontFamilies: () => invoke<string[]>("font_families", {}),
};

export const BackupCommands = {
  backupCommand: (config: unknown) => invoke<string>("backup_command_preview", { config }),
  async startBackup(config: unknown, path: string, onEvent: (event: BackupEvent) => void) {
    const taskID = await invoke<string>("start_backup", { config, path });
    const unlisten = listen<BackupEvent>(events.backupTaskPrefix + taskID, onEvent);
    return { taskID, unlisten };
  },
  cancelBackup: (id: string) => invoke<null>("cancel_backup", { id }),
};

export const getTheme = () => invoke<Theme>("get_theme", {});
export const setTheme = (theme: Theme) => invoke<null>("set_theme", { theme });
export const getMacosTitlebarHeight = () => invoke<number>("get_macos_titlebar_height", {});
export const decodeUrl = (url: string) => invoke<UrlOption>("decode_url", { url });
export const encodeUrl = (option: UrlOption) => invoke<string>("encode_url", { option });
export const showConnectionsWindow = () => invoke<null>("show_connections_window", {});
/** Without a tab no `tab` key is sent at all: the back end reads that as "no tab". */
export const showSettingsWindow = (tab?: SettingsTab) => invoke<null>("show_settings_window", tab === undefined ? {} : { tab });
export const showBackupWindow = (connection: ConnectionItem) => invoke<null>("show_backup_window", { connection });
export const newDatabaseWindow = (connection: ConnectionItem, closeConnectionsWindow: boolean, reopenIfExists: boolean) =>
  invoke<null>("new_database_window", { connection, closeConnectionsWindow, reopenIfExists });
export const getWaitAppRestart = () => invoke<boolean>("get_wait_app_restart", {});
export const setWaitAppRestart = () => invoke<null>("set_wait_app_restart", {});
export const getAppUpdateAvailable = () => invoke<boolean | null>("get_app_update_available", {});
export const setAppUpdateAvailable = (available: boolean) => invoke<null>("set_app_update_available", { available });
export const isPortable = () => invoke<boolean>("is_portable", {});
export const getConnectionsSearch = () => invoke<string>("get_connections_search", {});
export const setConnectionsSearch = (value: string) => invoke<null>("set_connections_search", { value });
