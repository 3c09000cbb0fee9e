// The reference of the application's keys, by section. Keys are written with
// the modifier words Ctrl, Alt and Shift; the tab draws them for the platform.
import type { TextKey } from "../../shared/i18n/translation";

/** An action's name: a text key, or a key after a prefix text ("Tool - Allow"). */
export type ActionName = TextKey | { prefix: TextKey; key: TextKey };
/** One or more actions sharing a row ("Previous Page / Next Page"), with one key sequence each. */
export interface Shortcut { actions: ActionName[]; keys: string[][] }
export interface ShortcutSection { sections: TextKey[]; shortcuts: Shortcut[] }

const one = (action: ActionName, ...keys: string[]): Shortcut => ({ actions: [action], keys: [keys] });
const pair = (a: ActionName, aKeys: string[], b: ActionName, bKeys: string[]): Shortcut => ({ actions: [a, b], keys: [aKeys, bKeys] });

export const SHORTCUTS: readonly ShortcutSection[] = [
  { sections: ["general"], shortcuts: [
    one("quickSearch", "Ctrl", "P"),
    one("manageConnection", "Ctrl", "N"),
    one("filter", "Shift", "Ctrl", "F"),
    one("refresh", "Shift", "Ctrl", "R"),
  ] },
  { sections: ["tab"], shortcuts: [
    one("prevTab", "Ctrl", "["),
    one("nextTab", "Ctrl", "]"),
    one("switchTab", "Ctrl", "1-9"),
    one("closeTab", "Ctrl", "W"),
    one("closeAllTab", "Shift", "Ctrl", "W"),
  ] },
  { sections: ["aiAssistant"], shortcuts: [
    one("aiAssistant", "Shift", "Ctrl", "I"),
    one("clearChat", "Shift", "Ctrl", "K"),
    one({ prefix: "tool", key: "allow" }, "Ctrl", "Enter"),
    one({ prefix: "tool", key: "skip" }, "Alt", "Ctrl", "Enter"),
  ] },
  { sections: ["table"], shortcuts: [
    one("refresh", "Ctrl", "R"),
    one("filter", "Ctrl", "F"),
    pair("previousPage", ["Ctrl", "←"], "nextPage", ["Ctrl", "→"]),
    pair("firstPage", ["Shift", "Ctrl", "←"], "lastPage", ["Shift", "Ctrl", "→"]),
    one("selectAllRows", "Ctrl", "A"),
    one("unselectAllRows", "ESC"),
    pair("editCell", ["Enter"], "editRow", ["Shift", "Enter"]),
    one("insertRow", "Ctrl", "I"),
    one("deleteRows", "Backspace"),
    pair("copyCell", ["Ctrl", "C"], "copySelectedRows", ["Shift", "Ctrl", "C"]),
    pair("resizeColumnToFixContent", ["Ctrl", "E"], "resizeColumnToMinimum", ["Shift", "Ctrl", "E"]),
  ] },
  { sections: ["query"], shortcuts: [
    pair("runCurrentStatement", ["Ctrl", "Enter"], "runAllStatement", ["Shift", "Ctrl", "Enter"]),
    pair("formatSQL", ["Shift", "Ctrl", "L"], "minifySQL", ["Shift", "Ctrl", "J"]),
    one("find", "Ctrl", "F"),
  ] },
  { sections: ["editTable"], shortcuts: [one("refresh", "Ctrl", "R")] },
  { sections: ["schemaManager", "functionManager", "triggerManager", "extensionManager"], shortcuts: [
    pair("refresh", ["Ctrl", "R"], "find", ["Ctrl", "F"]),
  ] },
  { sections: ["console"], shortcuts: [one("clearScreen", "Ctrl", "K")] },
];

const MAC_KEYS: Readonly<Record<string, string>> = { Ctrl: "⌘", Alt: "⌥", Shift: "⇧" };

/** A key cap as the platform writes it. */
export function keyCap(key: string, mac: boolean): string {
  return mac ? (MAC_KEYS[key] ?? key) : key;
}
