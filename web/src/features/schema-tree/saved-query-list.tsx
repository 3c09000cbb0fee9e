// The lower half of the sidebar: the connection's saved queries. Files dropped
// on it become saved queries (named by the file, not opened).
import { useState, type ReactNode } from "react";
import { dialog, opener } from "../../shell";
import { errorText } from "../../shared/ipc";
import { t as text, tf, useTranslation } from "../../shared/i18n/translation";
import { useStore } from "../../shared/store";
import { showContextMenu } from "../../shared/ui/context-menu";
import { showFailure } from "../../shared/ui/failure";
import { readDroppedFile, proposedFileName } from "../../shared/ui/files";
import { showMessageBox } from "../../shared/ui/message-box";
import { QueryCommands, type QueryItem } from "../queries/commands";
import { connectionState } from "../workspace-state/page-state";
import { TabKind, tabStore } from "../workspace-state/tab-store";
import { VirtualList } from "../layout/virtual-list";
import { showRenameDialog } from "./rename-dialog";
import { createSavedQuery, openSavedQuery, reloadSavedQueries, removeFromCachedQueries, useSavedQueries } from "./saved-queries";

const queryTab = (q: QueryItem) => ({ type: TabKind.Query, query: { qid: q.qid, name: q.name } }) as const;

function openQueryMenu(query: QueryItem): void {
  showContextMenu([
    {
      label: text("rename"), onClick: () => showRenameDialog(query.name, (name) => QueryCommands.renameQuery(query.qid, name), (name) => {
        void reloadSavedQueries();
        tabStore.replaceTab({ from: queryTab(query), to: queryTab({ qid: query.qid, name }) });
      }),
    },
    { label: text("duplicate"), onClick: () => void QueryCommands.duplicateQuery(query.qid).then(reloadSavedQueries, (e) => showFailure("error", e)) },
    {
      label: text("import"), separator: true, onClick: () => void (async () => {
        try {
          const path = await dialog.open({});
          if (typeof path !== "string") return;
          await QueryCommands.importQuery(connectionState().get().connection.cid, path);
          await reloadSavedQueries();
        } catch (error) {
          showFailure("importFailed", error);
        }
      })(),
    },
    {
      label: text("export"), onClick: () => void (async () => {
        try {
          const path = await dialog.save({ defaultPath: proposedFileName(query.name, "sql"), filters: [{ name: "SQL", extensions: ["sql"] }] });
          if (!path) return;
          await QueryCommands.exportQuery(query.qid, path);
          void opener.revealItemInDir(path).catch(() => undefined);
        } catch (error) {
          showFailure("exportFailed", error);
        }
      })(),
    },
    {
      label: text("delete"), separator: true, onClick: () => showMessageBox(text("deleteQuery"), tf("deleteMessage", query.name), "delete", {
        label: text("delete"), primary: true, onClick: () => void QueryCommands.deleteQuery(query.qid).then(() => {
          removeFromCachedQueries(query.qid);
          tabStore.closeTab(queryTab(query));
        }, (e) => showFailure("error", e)),
      }),
    },
  ]);
}

export function SavedQueryList(): ReactNode {
  const { t } = useTranslation();
  const list = useSavedQueries();
  const active = useStore(tabStore).activeTab;
  const [dragging, setDragging] = useState(false);
  const usable = !list.isFetching && !list.isError;

  const drop = async (files: File[]) => {
    for (const file of files) {
      const content = await readDroppedFile(file);
      if (content === null) continue;
      try {
        await createSavedQuery(file.name, content, false);
      } catch (error) {
        showFailure("createFailed", error);
      }
    }
    await reloadSavedQueries();
  };

  let body: ReactNode;
  if (list.isFetching) body = null;
  else if (list.isError) {
    body = (
      <div className="ws-list-note">
        <div className="error-text selectable">{errorText(list.error)}</div>
        <button className="button" onClick={() => void reloadSavedQueries()}>{t("refresh")}</button>
      </div>
    );
  } else {
    body = (
      <VirtualList items={list.data ?? []} rowHeight={28} overscan={6} paddingEnd={16} empty={t("noQuery")} testId="query-list"
        row={(query) => (
          <button className={`ws-row${active?.type === TabKind.Query && active.query.qid === query.qid ? " selected" : ""}`} data-qid={query.qid}
            onClick={() => openSavedQuery(query)} onContextMenu={(e) => { e.preventDefault(); openQueryMenu(query); }}>
            <span className="ws-type-icon sql" aria-hidden="true">≡</span>
            <span className="ws-row-name" translate="no">{query.name}</span>
          </button>
        )} />
    );
  }

  return (
    <div className={`ws-saved-queries${dragging ? " dragging" : ""}`} data-testid="saved-queries"
      onDragOver={(e) => { if (e.dataTransfer.types.includes("Files")) { e.preventDefault(); setDragging(true); } }}
      onDragLeave={() => setDragging(false)}
      onDrop={(e) => {
        e.preventDefault();
        setDragging(false);
        if (usable) void drop([...e.dataTransfer.files]);
      }}>
      <div className="ws-list-header">
        <span className="ws-list-title">{t("query")}</span>
        <button className="icon-button" disabled={!usable} onClick={() => void createSavedQuery("SQL Query", "").catch((e) => showFailure("createFailed", e))}>
          {t("newQuery")}
        </button>
      </div>
      {body}
    </div>
  );
}
