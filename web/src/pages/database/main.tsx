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
import { lazy, Suspense } from "react";

// The AI panel brings the model providers' clients and the Markdown renderer, most of the page's own code:
// fetched when the panel is first shown (a closed panel is not rendered at all).
const ChatPanel = lazy(() => import("../../features/ai-chat/chat-panel").then((m) => ({ default: m.ChatPanel })));

const connection = startupConnection();
const state = startConnectionState(connection);
void state.connect(connection);
const chatPanel = await getStorage(connection.cid, "chatPanel", s.boolean);
if (chatPanel !== null) chatPanelOpened.set(chatPanel);

render(
  <Workspace header={<SidebarHeader />} schemaTree={<SchemaTree />} savedQueries={<SavedQueryList />} keyBrowser={<KeyList />} chatPanel={<Suspense fallback={<div className="ws-chat-placeholder" />}><ChatPanel /></Suspense>}
    overlays={<><CommandSearch /><RenameDialogHost /><DuplicateTableDialogHost /><NewObjectDialogHost /></>} />,
);
