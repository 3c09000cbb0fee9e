// What each tab kind shows. Kinds whose view is not in this window yet show
// their title and reference, so tabs can still be opened, kept and closed.
import type { ReactNode } from "react";
import { TabKind, type TabData } from "./tab-store";
import { tabTooltip } from "./tab-titles";

export function TabPanel({ tab, hidden }: { tab: TabData; hidden: boolean }): ReactNode {
  return (
    <div className="ws-tab-panel" hidden={hidden} data-tab-panel={tab.type === TabKind.Query ? `query:${tab.query.qid}` : tabTooltip(tab)}>
      <div className="ws-placeholder">
        <div className="ws-placeholder-title">{tabTooltip(tab)}</div>
      </div>
    </div>
  );
}
