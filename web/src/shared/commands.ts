// Named wrappers over the back-end commands that every page uses: windows, the
// title bar, restart and update flags. One command each, with exactly the argument
// object the back end reads. A feature's own commands live in its folder
// (src/features/<feature>/commands.ts). Failures reject with the display text;
// callers show it (see ui/failure.ts) or deliberately let it go.
import { invoke } from "./ipc";
import type { ConnectionItem } from "./connection-record";

export type { ConnectionConfig, ConnectionItem } from "./connection-record";
export { deleteStorage, getStorage, setStorage } from "./storage";

export type SettingsTab = "general" | "editor" | "table" | "keyboard-shortcuts" | "providers" | "agents";

export const getMacosTitlebarHeight = () => invoke<number>("get_macos_titlebar_height", {});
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
