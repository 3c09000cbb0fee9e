// The list of connections: click selects, Ctrl+click and double click open,
// right click shows the item's menu, and a vertical drag reorders (only while
// no search is committed).
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { platform } from "../../shell";
import type { ConnectionItem } from "../kinds/rows/connection-options";
import { KindIcon } from "../connection-forms/kind-icon";

export interface ListProps {
  items: readonly ConnectionItem[];
  selected: string | null;
  highlighted: string | null;
  canReorder: boolean;
  onSelect: (item: ConnectionItem) => void;
  onOpen: (item: ConnectionItem, closeConnectionsWindow: boolean) => void;
  onContextMenu: (item: ConnectionItem) => void;
  onReorder: (order: ConnectionItem[]) => void;
  scrollTopSignal: unknown;
}

const DRAG_THRESHOLD = 4;

/** The list with the item at `from` moved to `to`. */
export function moved<T>(list: readonly T[], from: number, to: number): T[] {
  const next = [...list];
  const [item] = next.splice(from, 1);
  if (item !== undefined) next.splice(to, 0, item);
  return next;
}

export function ConnectionList(props: ListProps): ReactNode {
  const { items, selected, highlighted, canReorder } = props;
  const container = useRef<HTMLUListElement>(null);
  const rows = useRef(new Map<string, HTMLLIElement>());
  const [drag, setDrag] = useState<{ from: number; to: number } | null>(null);
  const suppressClick = useRef(false);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    container.current?.scrollTo({ top: 0 });
  }, [props.scrollTopSignal]);
  useEffect(() => {
    for (const cid of [selected, highlighted]) {
      if (cid) rows.current.get(cid)?.scrollIntoView({ block: "nearest", behavior: "instant" as ScrollBehavior });
    }
  }, [selected, highlighted]);

  const startDrag = (e: MouseEvent, from: number) => {
    if (e.button !== 0 || !canReorder) return;
    const startY = e.clientY;
    let active = false;
    let to = from;
    // Midpoints as the rows stood when the drag began; the preview moves rows, not these.
    let middles: number[] = [];
    const onMove = (m: globalThis.MouseEvent) => {
      if (!active && Math.abs(m.clientY - startY) < DRAG_THRESHOLD) return;
      const list = latest.current.items;
      if (!active) {
        middles = list.map((it) => {
          const rect = rows.current.get(it.cid)?.getBoundingClientRect();
          return rect ? rect.top + rect.height / 2 : 0;
        });
      }
      active = true;
      to = list.length - 1;
      for (let i = 0; i < middles.length; i++) {
        if (m.clientY < (middles[i] ?? 0)) {
          to = i > from ? i - 1 : i;
          break;
        }
      }
      setDrag({ from, to });
    };
    const onUp = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      setDrag(null);
      if (!active) return;
      suppressClick.current = true;
      setTimeout(() => { suppressClick.current = false; }, 0);
      if (to !== from) latest.current.onReorder(moved(latest.current.items, from, to));
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  };

  const shown = drag ? moved(items, drag.from, drag.to) : items;
  const mac = platform() === "macos";
  return (
    <ul className="connection-list" ref={container} data-testid="connection-list" role="listbox">
      {shown.map((item) => {
        const index = items.indexOf(item);
        const classes = ["connection-item"];
        if (item.cid === selected) classes.push("selected");
        if (item.cid === highlighted) classes.push("highlighted");
        if (drag && index === drag.from) classes.push("dragging");
        return (
          <li
            key={item.cid}
            ref={(el) => { if (el) rows.current.set(item.cid, el); else rows.current.delete(item.cid); }}
            className={classes.join(" ")}
            role="option"
            aria-selected={item.cid === selected}
            data-cid={item.cid}
            title={item.name}
            onMouseDown={(e) => startDrag(e, index)}
            onClick={(e) => {
              if (suppressClick.current) return;
              if (mac ? e.metaKey : e.ctrlKey) props.onOpen(item, false);
              else props.onSelect(item);
            }}
            onDoubleClick={() => props.onOpen(item, true)}
            onContextMenu={(e) => {
              e.preventDefault();
              props.onContextMenu(item);
            }}
          >
            <KindIcon type={item.config.type} />
            <span className="connection-name">{item.name}</span>
          </li>
        );
      })}
    </ul>
  );
}
