// Native context menus at the pointer, built from the pages' item lists.
import type { NativeMenuItem } from "../../shell";
import { invoke } from "../ipc";

// Where the pointer last went down in the page (CSS pixels of the viewport):
// the shell pops the menu up there, since the command that asks for it comes
// after the event has gone.
let lastPress: { x: number; y: number } | null = null;
if (typeof window !== "undefined") {
  window.addEventListener("pointerdown", (e) => { lastPress = { x: e.clientX, y: e.clientY }; }, true);
  window.addEventListener("contextmenu", (e) => { lastPress = { x: e.clientX, y: e.clientY }; }, true);
}

export interface ContextMenuItem {
  label: string;
  onClick?: () => void;
  disabled?: boolean;
  hidden?: boolean;
  /** A separator line before this item. */
  separator?: boolean;
  subitems?: ContextMenuItem[];
}

/** Hidden items vanish with their separator, a menu never starts with one; commands get ids that map back to their handlers. */
export function buildNativeMenu(items: ContextMenuItem[], handlers: Map<number, () => void> = new Map()): NativeMenuItem[] {
  const out: NativeMenuItem[] = [];
  for (const item of items) {
    if (item.hidden) continue;
    // A line before the first shown item of a menu would separate it from nothing.
    const entry: NativeMenuItem = { label: item.label, enabled: !item.disabled, separator: Boolean(item.separator) && out.length > 0 };
    if (item.onClick) {
      entry.id = handlers.size + 1;
      handlers.set(entry.id, item.onClick);
    } else {
      entry.items = buildNativeMenu(item.subitems ?? [], handlers);
    }
    out.push(entry);
  }
  return out;
}

export function showContextMenu(items: ContextMenuItem[], onClose?: () => void): void {
  const handlers = new Map<number, () => void>();
  const menu = buildNativeMenu(items, handlers);
  invoke<number | null>("shell:menu_popup", { items: menu, ...(lastPress ?? {}) }).then(
    (chosen) => {
      onClose?.();
      if (chosen !== null && chosen !== undefined) handlers.get(chosen)?.();
    },
    () => onClose?.(),
  );
}
