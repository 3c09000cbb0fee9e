// A button's label while its work runs: the label keeps its place (and so the
// button its width, and what follows it its position) and a spinner turns
// over it.
import type { ReactNode } from "react";

export function BusyLabel({ busy, children }: { busy: boolean; children: ReactNode }): ReactNode {
  return (
    <span className="busy-label">
      <span className={busy ? "busy-label-text busy" : "busy-label-text"}>{children}</span>
      {busy ? <span className="spinner busy-label-spinner" data-testid="busy-spinner" aria-hidden="true" /> : null}
    </span>
  );
}
