// A toolbar that keeps every button on one line: a leading flexible part (a
// search or filter field) keeps at least its minimum width, the buttons after
// it show while they fit, and those that do not fit move, in their order, into
// the toolbar's own "⋯" menu.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "./use-dismiss";

export interface ToolbarItem { key: string; node: ReactNode }

const GAP = 4;

/** How many items fit in `room` pixels, given their widths and the width of the overflow button. */
export function itemsThatFit(widths: readonly number[], room: number, moreWidth: number, gap = GAP): number {
  const all = widths.reduce((sum, w) => sum + w + gap, 0);
  if (all <= room) return widths.length;
  let used = moreWidth + gap;
  let n = 0;
  while (n < widths.length && used + widths[n]! + gap <= room) { used += widths[n]! + gap; n++; }
  return n;
}

/** The narrowest the lead can be drawn: its minimum, or its content's least width when that is more. */
function leastWidth(el: HTMLElement | null, minimum: number): number {
  if (!el) return minimum;
  const saved = el.style.cssText;
  el.style.flex = "0 0 auto";
  el.style.width = "min-content";
  const width = el.getBoundingClientRect().width;
  el.style.cssText = saved;
  return Math.max(minimum, width);
}

export function OverflowToolbar({ className, lead, leadMinWidth = 0, items, moreLabel }: {
  className: string;
  lead?: ReactNode;
  leadMinWidth?: number;
  items: readonly ToolbarItem[];
  moreLabel: string;
}): ReactNode {
  const bar = useRef<HTMLDivElement>(null);
  const more = useRef<HTMLSpanElement>(null);
  const leadBox = useRef<HTMLDivElement>(null);
  const widths = useRef(new Map<string, number>());
  const [shown, setShown] = useState(items.length);
  const [open, setOpen] = useState(false);
  const [, setTick] = useState(0);
  const close = useRef(() => setOpen(false)).current;
  useDismiss(more, open, close);

  // Re-measure whenever the toolbar or a shown item changes size (a new
  // language, a label that changes with state, a resized window).
  const observer = useRef<ResizeObserver | null>(null);
  const observed = useRef(new Set<Element>());
  useLayoutEffect(() => {
    observer.current = new ResizeObserver(() => setTick((n) => n + 1));
    // The lead's content changes its least width without changing its size
    // (buttons appear inside a filter field as the user types).
    const mutations = new MutationObserver(() => setTick((n) => n + 1));
    if (leadBox.current) mutations.observe(leadBox.current, { childList: true, subtree: true });
    return () => { observer.current?.disconnect(); observed.current.clear(); mutations.disconnect(); };
  }, []);
  useLayoutEffect(() => {
    const el = bar.current;
    if (!el || !observer.current) return;
    for (const child of [el, ...el.querySelectorAll(":scope > [data-toolbar-item]")]) {
      if (observed.current.has(child)) continue;
      observed.current.add(child);
      observer.current.observe(child);
    }
    for (const child of observed.current) {
      if (!child.isConnected) { observer.current.unobserve(child); observed.current.delete(child); }
    }
  });

  useLayoutEffect(() => {
    const el = bar.current;
    if (!el) return;
    for (const child of el.querySelectorAll<HTMLElement>(":scope > [data-toolbar-item]")) {
      widths.current.set(child.dataset.toolbarItem!, child.getBoundingClientRect().width);
    }
    const style = getComputedStyle(el);
    const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - (lead === undefined ? 0 : leastWidth(leadBox.current, leadMinWidth) + GAP);
    const moreWidth = more.current?.getBoundingClientRect().width || 28;
    // An item never shown yet counts as wide as the widest known one.
    const known = [...widths.current.values()];
    const guess = known.length ? Math.max(...known) : 80;
    const fit = itemsThatFit(items.map((i) => widths.current.get(i.key) ?? guess), room, moreWidth);
    if (fit !== shown) setShown(fit);
  });

  const hidden = items.slice(shown);
  return (
    <div className={`overflow-toolbar ${className}`} ref={bar}>
      {lead === undefined ? null : <div ref={leadBox} className="overflow-toolbar-lead" style={{ minWidth: leadMinWidth }}>{lead}</div>}
      {items.slice(0, shown).map((i) => <span key={i.key} className="overflow-toolbar-item" data-toolbar-item={i.key}>{i.node}</span>)}
      <span ref={more} className="overflow-toolbar-more" style={hidden.length === 0 ? { display: "none" } : undefined}>
        <button className="query-tab-button" data-testid="toolbar-more" aria-label={moreLabel} title={moreLabel} aria-expanded={open} onClick={() => setOpen(!open)}>⋯</button>
        {open && hidden.length > 0 ? (
          <div data-popover="holds-popovers" className="overflow-toolbar-menu" data-testid="toolbar-more-menu">
            {hidden.map((i) => <span key={i.key} className="overflow-toolbar-menu-item">{i.node}</span>)}
          </div>
        ) : null}
      </span>
    </div>
  );
}
