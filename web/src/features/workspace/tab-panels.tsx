// What each tab kind shows. The views need the window's connection: while it
// connects or has failed, the connect state shows in their place, and the view
// stays mounted behind it as a hidden tab does, so a reconnect or a database
// switch keeps everything the user set in it. Kinds whose view is not in this
// window yet show their title, so tabs can still be opened, kept and closed.
import { lazy, Suspense, useMemo, useRef, useState, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { t, useTranslation } from "../../shared/i18n/translation";
import { clipboard } from "../../shell";
import { KeyConsoleView } from "../key-value/key-console-view";
import { KeyDetailView } from "../key-value/key-detail-view";
import { QueryTab } from "../query-tab";
import type { ColumnInfo } from "../catalog";
import { FunctionManagerView, TriggerManagerView, ExtensionManagerView } from "../routine-managers/managers";
import { isReadonly, openPreview } from "../schema-tree/table-actions";
import { reloadTableMap, useTableMap } from "../schema-tree/table-map";
import { databaseDataTypes } from "../sql-editor/editor-words";
import { useSqlCompletions } from "../sql-editor/use-sql-completions";
import { TableCreateView } from "../table-structure/table-create-view";
import { TableEditView } from "../table-structure/table-edit-view";
import { TableView, followForeignKey } from "../table-view";
import { databaseClient, defaultSchemaOf, useSchemaOptions, type TableEntry } from "../dialect";
import { CodeEditorSlot, EditorWordsContext } from "../sql-editor/code-editor-slot";
import { phaseOf } from "../workspace-state/connection-state";
import { useConnectionState } from "../workspace-state/page-state";
import { TabKind, tabStore, type TabData } from "../workspace-state/tab-store";
import { tabTooltip } from "./tab-titles";
import { TableEventType, tableEventBus } from "../table-view/table-event-bus";
import { ErrorView } from "../../shared/ui/error-view";

// Its SQL preview brings the code editor's chunk: fetched when first opened.
const DataGenerationDialog = lazy(() =>
  import("../data-generation/data-generation-dialog").then((m) => ({ default: m.DataGenerationDialog })));

// The relationship view brings its graph library and style sheet: fetched when first opened.
const SchemaManagerView = lazy(() => import("../schema-manager/schema-manager-view").then((m) => ({ default: m.SchemaManagerView })));
// The dashboard brings the graph and chart libraries: fetched when first opened.
const DashboardPanel = lazy(() => import("../dashboard/dashboard-panel").then((m) => ({ default: m.DashboardPanel })));

export function TabPanel({ tab, hidden }: { tab: TabData; hidden: boolean }): ReactNode {
  return (
    <div className="ws-tab-panel" hidden={hidden} data-tab-panel={tab.type === TabKind.Query ? `query:${tab.query.qid}` : tabTooltip(tab)}>
      <PanelBody tab={tab} hidden={hidden} />
    </div>
  );
}

function Placeholder({ tab }: { tab: TabData }): ReactNode {
  return (
    <div className="ws-placeholder">
      <div className="ws-placeholder-title">{tabTooltip(tab)}</div>
    </div>
  );
}

function PanelBody({ tab, hidden }: { tab: TabData; hidden: boolean }): ReactNode {
  const { t: text } = useTranslation();
  const state = useConnectionState();
  // The query tab keeps its text and its editor while the window reconnects.
  if (tab.type === TabKind.Query) return <QueryPanel qid={tab.query.qid} />;
  const phase = phaseOf(state);
  const connected = phase === "connected";
  return (
    <>
      {connected ? null : (
        <div className="status-center" data-testid="tab-connect-state">
          {phase === "connecting" ? text("loading") : <ErrorView text={state.connectError ?? ""} />}
        </div>
      )}
      <div className="ws-tab-view" hidden={!connected}>
        <ViewBody tab={tab} hidden={hidden || !connected} />
      </div>
    </>
  );
}

/** The view of a tab that needs the connection; `hidden` also while there is none, so its keys and timers rest. */
function ViewBody({ tab, hidden }: { tab: TabData; hidden: boolean }): ReactNode {
  const { t: text } = useTranslation();
  const state = useConnectionState();
  if (state.isKv) return <KeyValuePanel tab={tab} hidden={hidden} />;
  switch (tab.type) {
    case TabKind.Preview: return <PreviewPanel entry={tab.entry} tableType={tab.tableType} hidden={hidden} />;
    case TabKind.Edit: return <EditPanel entry={tab.entry} />;
    case TabKind.Create: return <CreatePanel tab={tab} defaultSchema={tab.defaultSchema} />;
    case TabKind.Dashboard: return <Suspense fallback={<div className="status-center">{text("loading")}</div>}><DashboardPanel hidden={hidden} /></Suspense>;
    case TabKind.SchemaManager:
    case TabKind.FunctionManager:
    case TabKind.TriggerManager:
    case TabKind.ExtensionManager:
      return <ManagerPanel tab={tab} />;
    default: return <Placeholder tab={tab} />;
  }
}

function KeyValuePanel({ tab, hidden }: { tab: TabData; hidden: boolean }): ReactNode {
  switch (tab.type) {
    case TabKind.KeyDetail: return <KeyDetailView entry={{ namespace: { id: tab.entry.namespace.id, title: tab.entry.namespace.title ?? null }, key: tab.entry.key }} />;
    case TabKind.KeyConsole: return <KeyConsoleView hidden={hidden} />;
    default: return <Placeholder tab={tab} />;
  }
}

function QueryPanel({ qid }: { qid: string }): ReactNode {
  const state = useConnectionState();
  const connected = state.connectedID !== null;
  const { completions, language, refresh } = useSqlCompletions(connected ? databaseClient : null,
    connected ? `${state.connection.cid}\u0000${state.connectedID}` : null);
  const words = useMemo(() => ({ completions, language }), [completions, language]);
  return (
    <EditorWordsContext.Provider value={words}>
      <QueryTab cid={state.connection.cid} databaseType={state.connection.config.type} readonly={isReadonly(state.connection)}
        qid={qid} connectAttempt={state.connectID ?? 0} editor={CodeEditorSlot}
        onReloadTables={() => void reloadTableMap()} onReloadCompletions={refresh} />
    </EditorWordsContext.Provider>
  );
}

const previewTab = (entry: TableEntry): TabData => ({ type: TabKind.Preview, entry, tableType: "table" });

function PreviewPanel({ entry, tableType, hidden }: { entry: TableEntry; tableType: "table" | "view"; hidden: boolean }): ReactNode {
  const state = useConnectionState();
  const [generating, setGenerating] = useState<{ columns: ColumnInfo[]; reload: () => void } | null>(null);
  return (
    <>
    {generating ? (
      <Suspense fallback={null}>
        <DataGenerationDialog client={databaseClient} entry={entry} columns={generating.columns} readonly={isReadonly(state.connection)}
          onReload={generating.reload} onClose={() => setGenerating(null)} />
      </Suspense>
    ) : null}
    <TableView cid={state.connection.cid} entry={entry} tableType={tableType} readonly={isReadonly(state.connection)}
      connectAttempt={state.connectedID} bus={tableEventBus} visible={!hidden}
      onFollowForeignKey={(target, filter) => {
        const to = previewTab(target);
        followForeignKey(tableEventBus, target, filter, tabStore.tabExist(to), () => tabStore.switchTabTo(to));
      }}
      onEditTable={() => tabStore.switchTabTo({ type: TabKind.Edit, entry })}
      onDataGeneration={(columns, reload) => setGenerating({ columns, reload })} />
    </>
  );
}

/**
 * The last value a refetched cache had: while a new connect attempt fetches
 * again (its key holds the attempt number), the views keep what they showed
 * instead of falling back to their first loading state.
 */
function useLastKnown<T>(value: T | undefined): T | undefined {
  const last = useRef(value);
  if (value !== undefined) last.current = value;
  return last.current;
}

/** The engine's data-type list, read once per connect. */
function useDataTypes(): readonly string[] | undefined {
  const { connectedID } = useConnectionState();
  return useLastKnown(useQuery({
    queryKey: ["dataTypes", connectedID],
    queryFn: () => databaseDataTypes(databaseClient),
    enabled: connectedID !== null,
    staleTime: Infinity,
  }).data);
}

function EditPanel({ entry }: { entry: TableEntry }): ReactNode {
  const state = useConnectionState();
  const dataTypes = useDataTypes();
  if (dataTypes === undefined) return <div className="status-center">{t("loading")}</div>;
  return (
    <TableEditView client={databaseClient} readonly={isReadonly(state.connection)} entry={entry} dataTypes={dataTypes}
      connectAttempt={state.connectedID} onSaved={(e) => tableEventBus.send(e, { type: TableEventType.Refresh })} />
  );
}

/** The schema tree's schema list: the table map's schemas, the default one first. */
function useSchemas(): { schemas: readonly string[]; defaultSchema: string; tables: ReturnType<typeof useTableMap>["data"] } {
  const state = useConnectionState();
  const tables = useLastKnown(useTableMap().data);
  const options = useSchemaOptions(tables ?? {}, defaultSchemaOf(state.connection.config));
  const schemas = useMemo(() => options.map((o) => o.value), [options]);
  return { schemas, defaultSchema: schemas[0] ?? "", tables };
}

function CreatePanel({ tab, defaultSchema }: { tab: TabData; defaultSchema?: string }): ReactNode {
  const state = useConnectionState();
  const dataTypes = useDataTypes();
  const { schemas, defaultSchema: first, tables } = useSchemas();
  if (dataTypes === undefined || tables === undefined) return <div className="status-center">{t("loading")}</div>;
  return (
    <TableCreateView client={databaseClient} readonly={isReadonly(state.connection)} tables={tables} schemas={schemas}
      defaultSchema={defaultSchema ?? first} dataTypes={dataTypes} reloadTables={reloadTableMap}
      onCreated={(entry) => tabStore.replaceTab({ from: tab, to: previewTab(entry) })} />
  );
}

function ManagerPanel({ tab }: { tab: TabData }): ReactNode {
  const state = useConnectionState();
  const { schemas, defaultSchema: first, tables } = useSchemas();
  if (tables === undefined) return <div className="status-center">{t("loading")}</div>;
  const defaultSchema = (tab.type === TabKind.SchemaManager ? tab.defaultSchema : undefined) ?? first;
  const attempt = state.connectedID;
  switch (tab.type) {
    case TabKind.SchemaManager:
      return (
        <Suspense fallback={<div className="status-center">{t("loading")}</div>}>
          <SchemaManagerView client={databaseClient} schemas={schemas} defaultSchema={defaultSchema} connectAttempt={attempt}
            onPreview={(entry, type) => openPreview(entry, type)} writeClipboard={(s) => clipboard.writeText(s)}
            connectionName={state.connection.name} />
        </Suspense>
      );
    case TabKind.FunctionManager: return <FunctionManagerView client={databaseClient} schemas={schemas} defaultSchema={defaultSchema} connectAttempt={attempt} />;
    case TabKind.TriggerManager: return <TriggerManagerView client={databaseClient} schemas={schemas} defaultSchema={defaultSchema} connectAttempt={attempt} />;
    case TabKind.ExtensionManager: return <ExtensionManagerView client={databaseClient} schemas={schemas} readonly={isReadonly(state.connection)} connectAttempt={attempt} />;
    default: return <Placeholder tab={tab} />;
  }
}
