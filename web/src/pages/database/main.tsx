import "../../shared/boot/text";
import "../../shared/boot/startup";
import "../../styles/db.css";
import { CommandSearch } from "../../features/command-search/command-search";
import { KeyList } from "../../features/key-value/key-list";
import { NewObjectDialogHost } from "../../features/schema-tree/new-object-dialog";
import { RenameDialogHost } from "../../features/schema-tree/rename-dialog";
import { DuplicateTableDialogHost } from "../../features/table-structure/duplicate-table-dialog";
import { SavedQueryList } from "../../features/schema-tree/saved-query-list";
import { SchemaTree } from "../../features/schema-tree/schema-tree";
import { SidebarHeader } from "../../features/schema-tree/sidebar-header";
import { chatPanelOpened, startConnectionState } from "../../features/workspace-state/page-state";
import { Workspace } from "../../features/workspace/workspace";
import { getStorage } from "../../shared/commands";
import { startupConnection } from "../../shared/page-values";
import { s } from "../../shared/schema";
import { render } from "../../shared/startup";
import { useEffect, useState, type ReactNode } from "react";
import { showFailure } from "../../shared/ui/failure";

// The AI panel brings the model providers' clients and the Markdown renderer, most of the page's own code:
// fetched when the panel is first shown (a closed panel is not rendered at all), or as soon as the pointer
// reaches its button. Shown the moment it has come: a suspended lazy part would be revealed up to 300 ms later.
type ChatPanelView = () => ReactNode;
let chatPanelView: ChatPanelView | null = null;
const chatPanelCode = () => import("../../features/ai-chat/chat-panel").then((m) => (chatPanelView = m.ChatPanel));
const prepareChatPanel = () => void chatPanelCode().catch(() => undefined);

function ChatPanelSlot(): ReactNode {
  const [View, setView] = useState<ChatPanelView | null>(() => chatPanelView);
  useEffect(() => {
    if (View === null) void chatPanelCode().then((v) => setView(() => v), (e) => showFailure("error", e));
  }, [View]);
  return View === null ? <div className="ws-chat-placeholder" /> : <View />;
}

const connection = startupConnection();
const state = startConnectionState(connection);
void state.connect(connection);
const chatPanel = await getStorage(connection.cid, "chatPanel", s.boolean);
if (chatPanel !== null) chatPanelOpened.set(chatPanel);

render(
  <Workspace header={<SidebarHeader />} schemaTree={<SchemaTree />} savedQueries={<SavedQueryList />} keyBrowser={<KeyList />} chatPanel={<ChatPanelSlot />} prepareChatPanel={prepareChatPanel}
    overlays={<><CommandSearch /><RenameDialogHost /><DuplicateTableDialogHost /><NewObjectDialogHost /></>} />,
);
