// The commands the connection manager and its forms send, with exactly the
// argument objects the back end reads.
import { invoke } from "../../shared/ipc";
import type { ConnectionConfig, ConnectionItem } from "../kinds/rows/connection-options";

export const connectionCommands = {
  list: () => invoke<ConnectionItem[]>("connection_list", {}),
  create: (name: string, config: ConnectionConfig) => invoke<string>("create_connection", { name, config }),
  update: (cid: string, name: string, config: ConnectionConfig) => invoke<null>("update_connection", { cid, name, config }),
  remove: (cid: string) => invoke<null>("delete_connection", { cid }),
  sort: (cids: string[]) => invoke<null>("connection_sort", { cids }),
  getSearch: () => invoke<string>("get_connections_search", {}),
  setSearch: (value: string) => invoke<null>("set_connections_search", { value }),
  openWindow: (connection: ConnectionItem, closeConnectionsWindow: boolean) =>
    invoke<null>("new_database_window", { connection, closeConnectionsWindow, reopenIfExists: true }),
  showBackupWindow: (connection: ConnectionItem) => invoke<null>("show_backup_window", { connection }),
  showSettingsWindow: (tab?: string) => invoke<null>("show_settings_window", tab === undefined ? {} : { tab }),
};
