// A popover stays inside the window at every window size: it never grows past
// the window (its content scrolls or wraps instead), and when its anchor puts
// it over an edge it is moved back in. It never covers the control that opened
// it: one drawn below (or above) that control that has no room there goes to
// the other side, or, with room on neither, to the roomier side with its height
// cut to that room. Measured after layout, and again when the window or the
// popover's content changes size (a formatted statement arriving later, a
// longer list).
import { useLayoutEffect, type RefObject } from "react";

/** The gap kept between a popover and the window's edges, in CSS pixels. */
export const WINDOW_MARGIN = 8;

type Box = { left: number; top: number; width: number; height: number };
type Size = { width: number; height: number };

/** How far a run of `size` starting at `start` must move to lie inside `room` less the margins. */
const along = (start: number, size: number, room: number, margin: number) => {
  if (start + size > room - margin) return Math.max(margin, room - margin - size) - start;
  if (start < margin) return margin - start;
  return 0;
};

/** How far a box must move to lie inside a window of that size (it never is larger, see `useFitInWindow`). */
export function shiftInto(box: Box, window: Size, margin = WINDOW_MARGIN): { x: number; y: number } {
  return { x: along(box.left, box.width, window.width, margin), y: along(box.top, box.height, window.height, margin) };
}

/** Where a popover goes: its shift, and the height it is cut to (null: its own). */
export type Placement = { x: number; y: number; height: number | null };

/**
 * The placement of a popover drawn below or above its anchor (the control that opened it, its top and bottom edge):
 * on its own side when it fits there, else on the other side when it fits there, else on the side with more room,
 * cut to that room. The gap it was drawn with is kept on either side. A popover that overlaps its anchor's rows
 * (drawn beside it) or has none is only moved inside the window.
 */
export function placeInto(box: Box, window: Size, anchor: { top: number; bottom: number } | null, margin = WINDOW_MARGIN): Placement {
  const x = along(box.left, box.width, window.width, margin);
  const below = anchor !== null && box.top >= anchor.bottom - 0.5;
  const above = anchor !== null && box.top + box.height <= anchor.top + 0.5;
  if (anchor === null || (!below && !above)) return { ...shiftInto(box, window, margin), height: null };
  const gap = below ? box.top - anchor.bottom : anchor.top - (box.top + box.height);
  const under = { room: window.height - margin - anchor.bottom - gap, at: () => anchor.bottom + gap - box.top };
  const over = { room: anchor.top - gap - margin, at: (height: number) => anchor.top - gap - height - box.top };
  const [own, other] = below ? [under, over] : [over, under];
  for (const side of [own, other]) if (box.height <= side.room) return { x, y: side.at(box.height), height: null };
  const side = own.room >= other.room ? own : other;
  const height = Math.max(0, side.room);
  return { x, y: side.at(height), height };
}

/** Keeps one shown element inside the window, off its `anchor` when it has one, until the returned function undoes it. */
export function fitInWindow(el: HTMLElement, anchor: Element | null = null): () => void {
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
  // Limits and moves are written in the element's own pixels: inside a zoomed canvas (the schema manager's
  // diagram) one of them is `scale` window pixels.
  const limit = (ownLimit: number, room: number, scale: number) => `${Math.min(Number.isNaN(ownLimit) ? Infinity : ownLimit, room / scale)}px`;
  const place = () => {
    const width = el.offsetWidth;
    const scale = width > 0 ? el.getBoundingClientRect().width / width || 1 : 1;
    set("maxWidth", limit(ownWidth, window.innerWidth - 2 * WINDOW_MARGIN, scale));
    // Measured at its full height (the window's limit), then cut to the room beside its anchor when that is less;
    // the size ends where it was, so the size observer sees no change of this step's making.
    set("maxHeight", limit(ownHeight, window.innerHeight - 2 * WINDOW_MARGIN, scale));
    const r = el.getBoundingClientRect();
    const natural = { left: r.left - shift.x, top: r.top - shift.y, width: r.width, height: r.height };
    const placed = placeInto(natural, { width: window.innerWidth, height: window.innerHeight }, anchor?.getBoundingClientRect() ?? null);
    if (placed.height !== null) set("maxHeight", limit(ownHeight, placed.height, scale));
    shift = { x: placed.x, y: placed.y };
    set("translate", shift.x === 0 && shift.y === 0 ? "" : `${shift.x / scale}px ${shift.y / scale}px`);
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

/**
 * Every element marked `data-popover` under `holder` stays inside the window while `open`, off the control drawn
 * just before it in the holder (the button that opens it). A holder that is itself the popover has no such control.
 */
export function useFitInWindow(holder: RefObject<HTMLElement | null>, open: boolean): void {
  useLayoutEffect(() => {
    const root = holder.current;
    if (!open || !root) return;
    const marked = root.matches("[data-popover]") ? [root] : [...root.querySelectorAll<HTMLElement>("[data-popover]")];
    const opener = (el: HTMLElement) => (el !== root && el.previousElementSibling && root.contains(el.previousElementSibling) ? el.previousElementSibling : null);
    const undo = marked.map((el) => fitInWindow(el, opener(el)));
    return () => undo.forEach((u) => u());
  }, [holder, open]);
}
