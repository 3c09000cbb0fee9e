// A popover stays inside the window at every window size: it never grows past
// the window (its content scrolls or wraps instead), and when its anchor puts
// it over an edge it is moved back in. Measured after layout, and again when
// the window or the popover's content changes size (a formatted statement
// arriving later, a longer list).
import { useLayoutEffect, type RefObject } from "react";

/** The gap kept between a popover and the window's edges, in CSS pixels. */
export const WINDOW_MARGIN = 8;

/** How far a box must move to lie inside a window of that size (it never is larger, see `useFitInWindow`). */
export function shiftInto(box: { left: number; top: number; width: number; height: number }, window: { width: number; height: number },
  margin = WINDOW_MARGIN): { x: number; y: number } {
  const along = (start: number, size: number, room: number) => {
    if (start + size > room - margin) return Math.max(margin, room - margin - size) - start;
    if (start < margin) return margin - start;
    return 0;
  };
  return { x: along(box.left, box.width, window.width), y: along(box.top, box.height, window.height) };
}

/** Keeps one shown element inside the window until the returned function undoes it. */
export function fitInWindow(el: HTMLElement): () => void {
  const own = { maxWidth: el.style.maxWidth, maxHeight: el.style.maxHeight, overflow: el.style.overflow, translate: el.style.translate };
  const style = getComputedStyle(el);
  // Its own limits (style sheet or inline), NaN for none; the window's limit is applied below them.
  const ownWidth = parseFloat(style.maxWidth);
  const ownHeight = parseFloat(style.maxHeight);
  // Its content scrolls when the window is the smaller, unless it holds popovers of its own (a toolbar's "⋯"
  // menu, marked data-popover="holds-popovers"), which a scrolling box would cut off.
  if (style.overflow === "visible" && el.dataset.popover !== "holds-popovers") el.style.overflow = "auto";
  let shift = { x: 0, y: 0 };
  // Each step writes a style only when it changes, so the size observer never sees a change of its own making.
  const set = (property: "maxWidth" | "maxHeight" | "translate", value: string) => { if (el.style[property] !== value) el.style[property] = value; };
  const limit = (ownLimit: number, room: number) => `${Math.min(Number.isNaN(ownLimit) ? Infinity : ownLimit, room - 2 * WINDOW_MARGIN)}px`;
  const place = () => {
    set("maxWidth", limit(ownWidth, window.innerWidth));
    set("maxHeight", limit(ownHeight, window.innerHeight));
    const r = el.getBoundingClientRect();
    const natural = { left: r.left - shift.x, top: r.top - shift.y, width: r.width, height: r.height };
    shift = shiftInto(natural, { width: window.innerWidth, height: window.innerHeight });
    set("translate", shift.x === 0 && shift.y === 0 ? "" : `${shift.x}px ${shift.y}px`);
  };
  place();
  const observer = new ResizeObserver(() => place());
  observer.observe(el);
  window.addEventListener("resize", place);
  return () => {
    observer.disconnect();
    window.removeEventListener("resize", place);
    Object.assign(el.style, own);
  };
}

/** Every element marked `data-popover` under `holder` stays inside the window while `open`. */
export function useFitInWindow(holder: RefObject<HTMLElement | null>, open: boolean): void {
  useLayoutEffect(() => {
    const root = holder.current;
    if (!open || !root) return;
    const marked = root.matches("[data-popover]") ? [root] : [...root.querySelectorAll<HTMLElement>("[data-popover]")];
    const undo = marked.map(fitInWindow);
    return () => undo.forEach((u) => u());
  }, [holder, open]);
}
