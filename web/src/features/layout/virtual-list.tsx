// A list of fixed-height rows that draws only the rows in view (and a few
// beyond), for table, query and search lists of any length.
import { useEffect, useImperativeHandle, useRef, useState, type ReactNode, type Ref } from "react";

export interface VirtualListHandle { scrollToTop(): void; scrollIntoView(index: number): void }

export function VirtualList<T>({ items, rowHeight, overscan, paddingStart = 0, paddingEnd = 0, row, empty, handle, className, testId }: {
  items: readonly T[];
  rowHeight: number;
  overscan: number;
  paddingStart?: number;
  paddingEnd?: number;
  row: (item: T, index: number) => ReactNode;
  empty?: ReactNode;
  handle?: Ref<VirtualListHandle>;
  className?: string;
  testId?: string;
}): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 400 });
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => setView({ top: element.scrollTop, height: element.clientHeight || 400 });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  useImperativeHandle(handle, () => ({
    scrollToTop() { if (box.current) box.current.scrollTop = 0; },
    scrollIntoView(index) {
      const element = box.current;
      if (!element) return;
      const top = paddingStart + index * rowHeight;
      if (top < element.scrollTop) element.scrollTop = top;
      else if (top + rowHeight > element.scrollTop + element.clientHeight) element.scrollTop = top + rowHeight - element.clientHeight;
    },
  }), [paddingStart, rowHeight]);
  if (items.length === 0 && empty !== undefined) return <div className="ws-list-empty">{empty}</div>;
  const first = Math.max(0, Math.floor((view.top - paddingStart) / rowHeight) - overscan);
  const last = Math.min(items.length, Math.ceil((view.top - paddingStart + view.height) / rowHeight) + overscan);
  const rows: ReactNode[] = [];
  for (let i = first; i < last; i++) {
    rows.push(<div key={i} className="ws-vrow" style={{ top: paddingStart + i * rowHeight, height: rowHeight }}>{row(items[i]!, i)}</div>);
  }
  return (
    <div ref={box} className={`ws-vlist ${className ?? ""}`} data-testid={testId}
      onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight || 400 })}>
      <div style={{ height: paddingStart + items.length * rowHeight + paddingEnd, position: "relative" }}>{rows}</div>
    </div>
  );
}
