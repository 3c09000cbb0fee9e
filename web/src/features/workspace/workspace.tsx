// The database window's frame: title bar, the sidebar split ("main"), the tab
// area with the AI side panel split ("chatPanel"), and the overlays.
import { useEffect, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { useStore } from "../../shared/store";
import { TitleBar } from "../../shared/ui/title-bar";
import { shortcutLabel } from "../keyboard-shortcuts/shortcut-label";
import { SplitDirection, SplitPersistence, SplitPin } from "../layout/split-size";
import { SplitView } from "../layout/split-view";
import { workspaceKeyHandler } from "./shortcuts";
import { SidebarFooter } from "./sidebar-footer";
import { TabArea } from "./tab-area";
import { tabStore } from "../workspace-state/tab-store";
import { tabTitleIsAName, tabTooltip } from "./tab-titles";
import { chatPanelOpened, toggleChatPanel, useConnectionState } from "../workspace-state/page-state";

export interface WorkspaceParts {
  /** The SQL sidebar's two halves, or the key browser of a key-value connection, under the header. */
  header: ReactNode;
  schemaTree: ReactNode;
  savedQueries: ReactNode;
  keyBrowser?: ReactNode;
  chatPanel?: ReactNode;
  /** Called when the pointer or the focus reaches the AI button: the panel's code can be fetched before the press. */
  prepareChatPanel?: () => void;
  overlays?: ReactNode;
}

export function Workspace(parts: WorkspaceParts): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const { activeTab } = useStore(tabStore);
  const chatOpen = useStore(chatPanelOpened);
  useEffect(() => {
    const onKey = workspaceKeyHandler(tabStore);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  // With a tab open only the tab's part is semibold; the connection's name follows in the regular weight.
  const title = activeTab ? tabTooltip(activeTab) : state.connection.name;

  const sidebar = (
    <div className="ws-sidebar">
      {parts.header}
      <div className="ws-sidebar-body">
        {state.isKv ? parts.keyBrowser ?? null : (
          <SplitView id="list" direction={SplitDirection.Vertical} pin={SplitPin.Last} persistent={SplitPersistence.Permanent}
            defaultPinSize={220} minPinSize={160} minFlexSize={200} first={parts.schemaTree} last={parts.savedQueries} />
        )}
      </div>
      <SidebarFooter />
    </div>
  );
  return (
    <>
      <TitleBar title={title} titleIsName={!activeTab || tabTitleIsAName(activeTab)} suffix={activeTab ? state.connection.name : undefined} semibold={Boolean(activeTab)}>
        <button className="icon-button" aria-pressed={chatOpen} title={shortcutLabel(t("aiAssistant"), ["Shift", "Ctrl", "I"])} onClick={() => toggleChatPanel()}
          onPointerEnter={parts.prepareChatPanel} onFocus={parts.prepareChatPanel}>
          {chatOpen ? "✦" : "✧"}
        </button>
      </TitleBar>
      <main className="page-body ws-body" data-chat-panel={chatOpen ? "open" : "closed"}>
        <SplitView id="main" direction={SplitDirection.Horizontal} pin={SplitPin.First} persistent={SplitPersistence.Permanent}
          defaultPinSize={220} minPinSize={180} maxPinSize={520} first={sidebar}
          last={
            <SplitView id="chatPanel" direction={SplitDirection.Horizontal} pin={SplitPin.Last} persistent={SplitPersistence.Permanent}
              defaultPinSize={320} minPinSize={200} maxPinSize={720} minFlexSize={192} showPinned={chatOpen}
              first={<TabArea />} last={parts.chatPanel ?? <div className="ws-chat-placeholder" />} />
          } />
      </main>
      {parts.overlays}
    </>
  );
}
