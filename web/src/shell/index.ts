// The shell's own page operations (window, zoom, dialogs, files, clipboard,
// opener, menus, updater, process), reached through the same bridge under
// names prefixed "shell:". Each is one command with one argument object.
import { asArrayBuffer, invoke } from "../shared/ipc";
import { toBase64 } from "./base64";

export interface DialogFilter { name: string; extensions: string[] }
export interface OpenDialogOptions { title?: string; defaultPath?: string; directory?: boolean; multiple?: boolean; filters?: DialogFilter[] }
export interface SaveDialogOptions { title?: string; defaultPath?: string; filters?: DialogFilter[] }

/** One entry of a native menu: a command (with `id`), a submenu (with `items`); `separator` draws a line before it. */
export interface NativeMenuItem { id?: number; label: string; enabled: boolean; separator: boolean; items?: NativeMenuItem[] }

export interface UpdateInfo { available: boolean; version: string | null }

export const currentWindow = {
  show: () => invoke<null>("shell:window_show", {}),
  close: () => invoke<null>("shell:window_close", {}),
  minimize: () => invoke<null>("shell:window_minimize", {}),
  toggleMaximize: () => invoke<null>("shell:window_toggle_maximize", {}),
  isMaximized: () => invoke<boolean>("shell:window_is_maximized", {}),
  setTitle: (title: string) => invoke<null>("shell:window_set_title", { title }),
  startDragging: () => invoke<null>("shell:window_start_dragging", {}),
};

/** Sets the zoom of every web view of the application (1 = 100 %). */
export const setZoom = (factor: number) => invoke<null>("shell:set_zoom", { factor });

export const dialog = {
  /** A path, a list of paths when `multiple`, or null when cancelled. */
  open: (options: OpenDialogOptions = {}) => invoke<string | string[] | null>("shell:dialog_open", options),
  save: (options: SaveDialogOptions = {}) => invoke<string | null>("shell:dialog_save", options),
};

export const fs = {
  readTextFile: (path: string) => invoke<string>("shell:fs_read_text_file", { path }),
  readFile: async (path: string) => new Uint8Array(asArrayBuffer(await invoke("shell:fs_read_file", { path }))),
  writeTextFile: (path: string, contents: string) => invoke<null>("shell:fs_write_text_file", { path, contents }),
  /** Adds text at the end of a file (creating it), for writing large files piece by piece. */
  appendTextFile: (path: string, contents: string) => invoke<null>("shell:fs_append_text_file", { path, contents }),
  /** Moves a file over another, replacing it (a link at `newPath` is replaced, not followed). */
  rename: (path: string, newPath: string) => invoke<null>("shell:fs_rename", { path, newPath }),
  remove: (path: string) => invoke<null>("shell:fs_remove", { path }),
  /** Bytes travel in JSON as base64. */
  writeFile: (path: string, contents: Uint8Array) => invoke<null>("shell:fs_write_file", { path, base64: toBase64(contents) }),
};

export const clipboard = {
  writeText: (text: string) => invoke<null>("shell:clipboard_write_text", { text }),
  readText: () => invoke<string>("shell:clipboard_read_text", {}),
};

export const opener = {
  openUrl: (url: string) => invoke<null>("shell:open_url", { url }),
  revealItemInDir: (path: string) => invoke<null>("shell:reveal_item_in_dir", { path }),
};

/** Shows a native context menu at the pointer; resolves with the chosen item's id, or null when dismissed. */
export const popupMenu = (items: NativeMenuItem[]) => invoke<number | null>("shell:menu_popup", { items });

export const app = {
  version: () => invoke<string>("shell:app_version", {}),
  homeDir: () => invoke<string>("shell:path_home_dir", {}),
  restart: () => invoke<null>("shell:restart", {}),
};

export const updater = {
  check: () => invoke<UpdateInfo>("shell:updater_check", {}),
  downloadAndInstall: () => invoke<null>("shell:updater_download_and_install", {}),
};

export type Platform = "linux" | "windows" | "macos";

export function platform(): Platform {
  const ua = typeof navigator === "undefined" ? "" : navigator.userAgent;
  if (/Windows/i.test(ua)) return "windows";
  if (/Mac OS X|Macintosh/i.test(ua)) return "macos";
  return "linux";
}

export { fetch as httpFetch, type ShellRequestInit } from "./http";
