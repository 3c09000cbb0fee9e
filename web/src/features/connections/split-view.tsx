// A horizontal split with the left pane pinned: its width is dragged between
// a minimum and a maximum and kept in local storage under "SplitView-<id>".
import { useRef, useState, type ReactNode } from "react";
import { localSettings } from "../../shared/settings/local-storage";

export function SplitView({ id, defaultSize, min, max, left, right }: {
  id: string; defaultSize: number; min: number; max: number; left: ReactNode; right: ReactNode;
}): ReactNode {
  const [width, setWidth] = useState(() => Math.min(max, localSettings.splitViewSize(id, defaultSize, min)));
  const current = useRef(width);
  const startResize = (e: React.MouseEvent) => {
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = current.current;
    const onMove = (m: MouseEvent) => {
      current.current = Math.max(min, Math.min(max, startWidth + m.clientX - startX));
      setWidth(current.current);
    };
    const onUp = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      localSettings.write(`SplitView-${id}`, String(Math.round(current.current)));
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  };
  return (
    <div className="split-view">
      <div className="split-left" style={{ width }}>{left}</div>
      <div className="split-handle" role="separator" aria-orientation="vertical" onMouseDown={startResize} />
      <div className="split-right">{right}</div>
    </div>
  );
}
