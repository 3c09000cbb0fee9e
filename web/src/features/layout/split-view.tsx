// A resizable split: the pinned pane keeps its size (stored under
// "SplitView-{id}"), the other pane takes the rest.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import {
  SplitDirection, SplitPersistence, SplitPin, dragPinSize, fitPinSize, initialPinSize, splitStorageKey, type SplitLimits,
} from "./split-size";

export interface SplitViewProps extends SplitLimits {
  id: string;
  direction: SplitDirection;
  pin: SplitPin;
  persistent: SplitPersistence;
  first: ReactNode;
  last: ReactNode;
  /** Without it only the flexible pane is shown (the AI panel closed). */
  showPinned?: boolean;
}

function storageOf(persistent: SplitPersistence): Storage | undefined {
  try {
    return persistent === SplitPersistence.Permanent ? globalThis.localStorage : globalThis.sessionStorage;
  } catch {
    return undefined;
  }
}

function readSize(persistent: SplitPersistence, id: string): string | null {
  try { return storageOf(persistent)?.getItem(splitStorageKey(id)) ?? null; } catch { return null; }
}

function storeSize(persistent: SplitPersistence, id: string, size: number): void {
  try { storageOf(persistent)?.setItem(splitStorageKey(id), String(Math.round(size))); } catch { /* the size stays for this page */ }
}

export function SplitView(props: SplitViewProps): ReactNode {
  const { id, direction, pin, persistent, first, last, showPinned = true } = props;
  const horizontal = direction === SplitDirection.Horizontal;
  const [size, setSize] = useState(() => initialPinSize(readSize(persistent, id), props));
  const sizeRef = useRef(size);
  sizeRef.current = size;
  const container = useRef<HTMLDivElement>(null);
  const limits = useRef<SplitLimits>(props);
  limits.current = props;

  const length = () => {
    const box = container.current?.getBoundingClientRect();
    return box ? (horizontal ? box.width : box.height) : 0;
  };

  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    const fit = () => {
      const fitted = fitPinSize(sizeRef.current, length(), limits.current);
      if (fitted !== null) {
        sizeRef.current = fitted;
        setSize(fitted);
        storeSize(persistent, id, fitted);
      }
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(element);
    return () => observer.disconnect();
  }, [id, persistent, horizontal]); // eslint-disable-line react-hooks/exhaustive-deps

  const startDrag = (e: React.MouseEvent) => {
    e.preventDefault();
    const start = sizeRef.current;
    const origin = horizontal ? e.clientX : e.clientY;
    const total = length();
    const bodyClass = horizontal ? "split-view-dragging-col" : "split-view-dragging-row";
    document.body.classList.add(bodyClass);
    const onMove = (m: MouseEvent) => {
      const next = dragPinSize(start, (horizontal ? m.clientX : m.clientY) - origin, pin, total, limits.current);
      if (next !== null) {
        sizeRef.current = next;
        setSize(next);
      }
    };
    const onUp = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      document.body.classList.remove(bodyClass);
      storeSize(persistent, id, sizeRef.current);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  };

  const pinnedStyle = horizontal ? { width: size } : { height: size };
  const pinned = pin === SplitPin.First ? first : last;
  const flexible = pin === SplitPin.First ? last : first;
  // Keyed children: showing or hiding the pinned pane never remounts the
  // flexible one (a query's editor stays as it is when results appear).
  const pinnedPane = showPinned ? <div key="pinned" className="ws-split-pinned" style={pinnedStyle} data-split-pane={id}>{pinned}</div> : null;
  const flexPane = <div key="flex" className="ws-split-flex">{flexible}</div>;
  const divider = showPinned ? <div key="divider" className={`ws-split-divider ${horizontal ? "across-x" : "across-y"}`} role="separator" onMouseDown={startDrag}><div className="ws-split-grip" /></div> : null;
  return (
    <div ref={container} className={`ws-split ${horizontal ? "horizontal" : "vertical"}`} data-split={id}>
      {pin === SplitPin.First ? [pinnedPane, divider, flexPane] : [flexPane, divider, pinnedPane]}
    </div>
  );
}
