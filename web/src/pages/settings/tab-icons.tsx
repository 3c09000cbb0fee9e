// The settings tabs' icons: simple line drawings in the text colour, drawn filled for the active tab.
import type { ReactNode } from "react";

const PATHS: Readonly<Record<string, string>> = {
  general: "M8 5.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zM7 1h2l.4 2 1.6.9 1.9-.8 1 1.7-1.5 1.4v1.6l1.5 1.4-1 1.7-1.9-.8-1.6.9L9 15H7l-.4-2-1.6-.9-1.9.8-1-1.7 1.5-1.4V8.2L2.1 6.8l1-1.7 1.9.8L6.6 5z",
  editor: "M2 2.5h12v11H2zM4.5 6l2 2-2 2M8 10.5h3.5",
  table: "M2 2.5h12v11H2zM2 6h12M2 9.5h12M6.5 6v7.5",
  providers: "M8 1.5l1.6 4.1L14 6.2l-3.3 2.9 1 4.4L8 11.2l-3.7 2.3 1-4.4L2 6.2l4.4-.6z",
  agents: "M5 6.5a3 3 0 1 1 6 0v2H5zM3.5 8.5h9v5h-9zM6.5 11h.01M9.5 11h.01",
  "keyboard-shortcuts": "M1.5 4h13v8h-13zM4 6.5h1M7.5 6.5h1M11 6.5h1M4.5 9.5h7",
};

export function TabIcon({ tab, active }: { tab: string; active: boolean }): ReactNode {
  const d = PATHS[tab];
  if (!d) return null;
  return (
    <svg className="settings-tab-icon" width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path d={d} fill={active ? "currentColor" : "none"} fillOpacity={active ? 0.25 : 0} stroke="currentColor" strokeWidth="1.2" strokeLinejoin="round" strokeLinecap="round" />
    </svg>
  );
}
