// Window drag regions drawn by the page: an element marked data-drag-region
// drags the window when pressed itself; marked "deep", presses anywhere in its
// subtree drag too, except on interactive elements that are not marked themselves.
import { currentWindow } from "../../shell";

const INTERACTIVE = 'a, button, input, select, textarea, label, summary, [contenteditable]:not([contenteditable="false"]), [tabindex], [role="button"], [role="link"], [role="menuitem"], [role="checkbox"], [role="tab"], [role="switch"], [role="option"], [role="slider"], [role="textbox"]';

export function startsDrag(target: Element): boolean {
  for (let el: Element | null = target; el; el = el.parentElement) {
    const mark = el.getAttribute("data-drag-region");
    if (mark === null) {
      if (el.matches(INTERACTIVE)) return false;
      continue;
    }
    return el === target || mark === "deep";
  }
  return false;
}

export function installDragRegions(): void {
  window.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !startsDrag(e.target)) return;
    if (e.detail === 2) void currentWindow.toggleMaximize().catch(() => undefined);
    else void currentWindow.startDragging().catch(() => undefined);
  });
}
