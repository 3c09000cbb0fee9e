// Closing a popover the way menus close: Escape, or a press anywhere outside
// the element that holds the popover and the button that opens it. A popover
// left open in a tab that was hidden by a key takes no Escape from the shown one.
import { useEffect, type RefObject } from "react";
import { isShown } from "./view-keys";

export function useDismiss(holder: RefObject<HTMLElement | null>, open: boolean, close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const press = (e: PointerEvent) => { if (!holder.current?.contains(e.target as Node)) close(); };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || !holder.current || !isShown(holder.current)) return;
      e.stopPropagation();
      close();
    };
    // Capture phase: a press the grid or the editor swallows still closes the popover.
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("keydown", key, true);
    return () => {
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("keydown", key, true);
    };
  }, [holder, open, close]);
}
