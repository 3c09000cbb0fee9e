// The header row over the canvas: names, datatypes, key icons, sort arrows,
// and a grip on each column's right border for resizing.
import { useRef, type ReactNode } from "react";
import type { ColumnRange } from "./geometry";
import type { GridSort } from "./menus";

export interface HeaderColumn { name: string; datatype: string; primaryKey: boolean; minWidth: number }

export function GridHeader(props: {
  columns: HeaderColumn[];
  ranges: ColumnRange[];
  scrollLeft: number;
  sort: GridSort | null | undefined;
  sortable: boolean;
  onResize(index: number, width: number, done: boolean): void;
  onSortClick(name: string): void;
  onContextMenu(col: number): void;
}): ReactNode {
  const drag = useRef<{ index: number; startX: number; startWidth: number; min: number } | null>(null);
  const cells: ReactNode[] = [];
  const all: HeaderColumn[] = [{ name: "#", datatype: "", primaryKey: false, minWidth: 56 }, ...props.columns];
  all.forEach((column, index) => {
    const range = props.ranges[index];
    if (!range) return;
    const sorted = props.sortable && props.sort && props.sort.name === column.name ? props.sort.type : null;
    cells.push(
      <div
        key={index}
        className="result-grid-head-cell"
        style={{ left: range.start, width: range.width }}
        title={index === 0 ? undefined : `${column.name} [${column.datatype}]`}
        data-column={index === 0 ? "#" : column.name}
        onClick={() => index > 0 && props.sortable && props.onSortClick(column.name)}
        onContextMenu={(e) => { e.preventDefault(); if (index > 0) props.onContextMenu(index - 1); }}
      >
        {column.primaryKey ? <span className="result-grid-key" aria-label="primary key">⚷</span> : null}
        <span className="result-grid-head-name">{column.name}</span>
        {index > 0 ? <span className="result-grid-head-type">{column.datatype}</span> : null}
        {sorted ? <span className="result-grid-sort">{sorted === "ASC" ? "↑" : "↓"}</span> : null}
        <div
          className="result-grid-grip"
          onClick={(e) => e.stopPropagation()}
          onPointerDown={(e) => {
            e.stopPropagation();
            e.currentTarget.setPointerCapture(e.pointerId);
            drag.current = { index, startX: e.clientX, startWidth: range.width, min: column.minWidth };
          }}
          onPointerMove={(e) => {
            const d = drag.current;
            if (d) props.onResize(d.index, Math.max(d.min, d.startWidth + e.clientX - d.startX), false);
          }}
          onPointerUp={(e) => {
            const d = drag.current;
            drag.current = null;
            if (d) props.onResize(d.index, Math.max(d.min, d.startWidth + e.clientX - d.startX), true);
          }}
        />
      </div>,
    );
  });
  return (
    <div className="result-grid-header">
      <div className="result-grid-header-row" style={{ transform: `translateX(${-props.scrollLeft}px)` }}>{cells}</div>
    </div>
  );
}
