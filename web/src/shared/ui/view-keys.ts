// Keys that belong to one view of a page. Their listeners sit on the whole
// window, while a database window shows several views at once (the sidebar,
// the active tab, the AI side panel) and keeps every hidden tab mounted. So a
// view acts on a key only when
//  - it is on screen: a hidden tab hears nothing;
//  - the key was typed inside it, or where nothing else takes typing (no text
//    field or code editor of another view has the focus, for instance after a
//    click on a sidebar row); a combination the view takes "anywhere" (the
//    sidebar's search and refresh) is taken wherever it is typed;
//  - it was not typed in a dialog or popover that the view does not hold
//    (a dialog's keys are the dialog's);
//  - the combination is exactly its own: Ctrl+F is not Ctrl+Shift+F.
import { useEffect, useRef, type RefObject } from "react";
import { platform } from "../../shell";

type KeyState = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/**
 * The pressed combination as "Ctrl+Alt+Shift+K": the modifiers in this
 * order, then the key (a printable key in upper case). "Ctrl" is Command on
 * macOS, where the Control key itself reads "Control"; elsewhere the system
 * key reads "Meta".
 */
export function keyCombination(e: KeyState, mac = platform() === "macos"): string {
  const parts: string[] = [];
  if (mac ? e.metaKey : e.ctrlKey) parts.push("Ctrl");
  if (mac ? e.ctrlKey : e.metaKey) parts.push(mac ? "Control" : "Meta");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  parts.push(e.key.length === 1 ? e.key.toUpperCase() : e.key);
  return parts.join("+");
}

/** Drawn at all: not inside a hidden tab panel or any other element that is not displayed. */
export function isShown(element: Element): boolean {
  return element.isConnected && element.getClientRects().length > 0;
}

/** Where typing goes to its own element: text fields, lists to choose from, the code editor. */
const TYPING = "input, textarea, select, [contenteditable]:not([contenteditable='false']), .monaco-editor";
/** Dialogs and popovers own the keys typed in them. */
const DIALOG = "dialog, [role=dialog], [role=alertdialog], [aria-modal=true]";

/** Whether the key of `e` is for `view` (see the head of this file). */
export function keyBelongsTo(view: Element | null, e: Pick<KeyboardEvent, "target">, anywhere = false): boolean {
  if (!view || !isShown(view)) return false;
  const target = e.target as Element | null;
  // The window or the page itself: nothing has the focus, the key is the shown view's.
  if (!target || typeof target.closest !== "function" || target === target.ownerDocument?.body || target === target.ownerDocument?.documentElement) return true;
  const dialog = target.closest(DIALOG);
  if (dialog && !dialog.contains(view)) return false;
  if (anywhere || view.contains(target)) return true;
  return isShown(target) && !target.closest(TYPING);
}

/** Per combination (as `keyCombination` names it), what it does; answering false leaves the key to others. */
export type KeyActions = Readonly<Record<string, (e: KeyboardEvent) => void | false>>;

export interface ViewKeyOptions {
  /** Taken wherever the focus is, except in a dialog the view does not hold. */
  anywhere?: boolean;
  /** False while the view knows itself hidden. */
  enabled?: boolean;
}

/**
 * Runs the action of each pressed combination that belongs to the view under
 * `view`; a handled key loses its default action (Ctrl+R never reloads the
 * page under a view that refreshes). A key that another handler has already
 * taken, or that is part of an input-method composition, is left alone.
 */
export function useViewKeys(view: RefObject<Element | null>, actions: KeyActions, options: ViewKeyOptions = {}): void {
  const latest = useRef(actions);
  latest.current = actions;
  const anywhere = options.anywhere ?? false;
  const enabled = options.enabled ?? true;
  useEffect(() => {
    if (!enabled) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented || e.isComposing) return;
      const action = latest.current[keyCombination(e)];
      if (!action || !keyBelongsTo(view.current, e, anywhere)) return;
      if (action(e) !== false) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [view, anywhere, enabled]);
}

/**
 * The node-graph canvas binds keys of its own on the whole document, mounted
 * or hidden: Space to pan, Shift to select, Meta to add to the selection,
 * Meta or Control to zoom with the wheel, Backspace to delete. Space taken
 * that way never reaches a SQL editor of the page. The canvases here pan by
 * scrolling and zoom by their slider or a pinch (Ctrl with the wheel), and
 * delete nothing by key, so none of these is bound.
 */
export const CANVAS_KEYS_OFF = {
  panActivationKeyCode: null,
  selectionKeyCode: null,
  multiSelectionKeyCode: null,
  zoomActivationKeyCode: null,
  deleteKeyCode: null,
} as const;
