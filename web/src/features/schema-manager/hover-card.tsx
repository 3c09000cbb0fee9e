// A card shown while the pointer is over its anchor: opens after `openDelay`
// and closes `closeDelay` after the pointer left both the anchor and the card,
// so the pointer can move onto the card to read or select it. Like any
// popover it also closes on Escape or a press elsewhere, and stays inside the
// window, off its anchor.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import "./hover-card.css";

export function HoverCard({ anchor, children, openDelay = 0, closeDelay = 100, testId }: {
  anchor: ReactNode; children: ReactNode; openDelay?: number; closeDelay?: number; testId?: string;
}): ReactNode {
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const holder = useRef<HTMLSpanElement>(null);
  useEffect(() => () => clearTimeout(timer.current), []);
  useDismiss(holder, open, useCallback(() => { clearTimeout(timer.current); setOpen(false); }, []));
  const later = (next: boolean, delay: number) => {
    clearTimeout(timer.current);
    if (delay <= 0) setOpen(next);
    else timer.current = setTimeout(() => setOpen(next), delay);
  };
  return (
    <span className="sm-hover" ref={holder} onMouseEnter={() => later(true, openDelay)} onMouseLeave={() => later(false, closeDelay)}>
      {anchor}
      {open && <span className="sm-card nodrag" role="tooltip" data-popover data-testid={testId}>{children}</span>}
    </span>
  );
}
