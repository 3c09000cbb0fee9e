// Closing a popover the way menus close: Escape, a press anywhere outside the
// element that holds the popover and the button that opens it, or the focus
// moving outside it (a key that opens another surface, such as the command
// search, takes the focus there). A message box raised by the popover's own
// work takes the focus without closing it. A popover left open in a tab that
// was hidden by a key takes no Escape from the shown one, and stays open when
// the shown one takes the focus. While open, every
// element of the holder marked `data-popover` stays inside the window.
import { useCallback, useEffect, useState, type RefObject } from "react";
import { useFitInWindow } from "./fit-in-window";
import { isShown } from "./view-keys";

const outside = (holder: RefObject<HTMLElement | null>, target: EventTarget | null) =>
  target instanceof Node && !holder.current?.contains(target);

export function useDismiss(holder: RefObject<HTMLElement | null>, open: boolean, close: () => void): void {
  useFitInWindow(holder, open);
  useEffect(() => {
    if (!open) return;
    const press = (e: PointerEvent) => { if (outside(holder, e.target)) close(); };
    const focus = (e: FocusEvent) => {
      // A popover in a tab that is hidden now is in nobody's way: it stays, as it takes no Escape either.
      if (!holder.current || !isShown(holder.current) || !outside(holder, e.target)) return;
      if (e.target instanceof Element && e.target.closest("[role=alertdialog]")) return;
      close();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || !holder.current || !isShown(holder.current)) return;
      e.stopPropagation();
      close();
    };
    // Capture phase: a press the grid or the editor swallows still closes the popover.
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("focusin", focus, true);
    window.addEventListener("keydown", key, true);
    return () => {
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("focusin", focus, true);
      window.removeEventListener("keydown", key, true);
    };
  }, [holder, open, close]);
}

/**
 * The holder of a popover drawn beside its opening button in one parent (the
 * parent holds both, so a press on the button toggles rather than closing and
 * reopening), for a popover component that gets only its `onClose`.
 */
export function parentOf(box: RefObject<HTMLElement | null>): RefObject<HTMLElement | null> {
  return { get current() { return box.current?.parentElement ?? null; } };
}

/**
 * A drop-down that opens by itself (a search field's matches, shown while there are any) and closes as a popover
 * does, staying closed until `key` (the typed text) changes. Answers whether it is shown.
 */
export function useDismissedUntilChanged(holder: RefObject<HTMLElement | null>, key: string, shown: boolean): boolean {
  const [closedAt, setClosedAt] = useState<string | null>(null);
  const open = shown && closedAt !== key;
  useDismiss(holder, open, useCallback(() => setClosedAt(key), [key]));
  return open;
}
