// A query tab: one saved query's SQL in an editor, a toolbar (history,
// format, run or stop) and, after a run, one result tab per statement.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { ReservedOneOf } from "../../shared/ui/reserved";
import { databaseClient, type DatabaseClient } from "../dialect";
import { QueryHistoryCommands } from "../query-history/commands";
import { SqlTextCommands } from "../sql-text/commands";
import { errorText } from "../../shared/ipc";
import { t, useTranslation } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import { HistoryButton } from "./history-popover";
import { EditorHost } from "./editor-host";
import { PlainSqlEditor, RunSqlType, type QueryEditorHandle, type QueryEditorProps } from "./editor-slot";
import { ResultsPane } from "./results-pane";
import { SplitView } from "../layout/split-view";
import { SplitDirection, SplitPersistence, SplitPin } from "../layout/split-size";
import { executeStatement, TaskRunner } from "./run-state";
import { selectionStatements } from "../sql-editor/statements";
import { useQueryContent } from "./use-query-content";
import "./query-tab.css";

export interface QueryTabProps {
  /** The connection's id (history entries) and kind (statement splitting, minify). */
  cid: string;
  databaseType: string;
  /** `readonly` of the connection's configuration: writing statements are refused before they are sent. */
  readonly: boolean;
  /** The saved query the tab edits. */
  qid: string;
  /** The window's connect attempt: a new one ends the run and closes the results. */
  connectAttempt?: number;
  /** The dialect client of the window; the page's own by default. */
  client?: DatabaseClient;
  /** The code editor; a plain text area until one is handed in. */
  editor?: (props: QueryEditorProps) => ReactNode;
  /** Statements changed the table list / the names worth completing. */
  onReloadTables?(): void;
  onReloadCompletions?(): void;
}

const SUGGEST_DELAY_MS = 3000;

export function QueryTab(props: QueryTabProps): ReactNode {
  const { t: text } = useTranslation();
  const client = props.client ?? databaseClient;
  const { content, unsaved, setContent } = useQueryContent(props.qid);
  const runner = useMemo(() => new TaskRunner(), []);
  // The tab reads only whether a run goes on and whether there are results; the results pane alone reads the
  // tasks. React keeps a component's previous props and state until it renders again, so tasks held here (or
  // handed down through the split) would keep a closed result's rows, which may be a large reply, reachable.
  const isRunning = useSyncExternalStore(runner.subscribe, () => runner.current.isRunning);
  const hasResults = useSyncExternalStore(runner.subscribe, () => runner.current.tasks !== undefined);
  const [selected, setSelected] = useState(0);
  const [hasSelection, setHasSelection] = useState(false);
  const editor = useRef<QueryEditorHandle | null>(null);
  const suggestTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => () => { runner.close(); if (suggestTimer.current) clearTimeout(suggestTimer.current); }, [runner]);
  const firstAttempt = useRef(props.connectAttempt);
  useEffect(() => {
    if (props.connectAttempt !== firstAttempt.current) runner.close();
  }, [props.connectAttempt, runner]);

  async function statementsFor(type: RunSqlType): Promise<string[]> {
    const got = (await editor.current?.getSQL(type)) ?? null;
    if (type === RunSqlType.SelectionValue) {
      return typeof got === "string" ? selectionStatements(props.databaseType, got) : [];
    }
    if (type === RunSqlType.AllStatement) return Array.isArray(got) ? got : [];
    return typeof got === "string" && got !== "" ? [got] : [];
  }

  async function runSql(type: RunSqlType): Promise<void> {
    try {
      const statements = await statementsFor(type);
      if (statements.length === 0) return;
      setSelected(0);
      const p = latest.current;
      const succeeded = await runner.start(statements, (sql) => executeStatement({
        readonly: p.readonly,
        statementReadonly: (s) => SqlTextCommands.statementReadonly(p.databaseType, s),
        query: (s) => client.queryGrid(s),
        addHistory: (s, error) => void QueryHistoryCommands.createQueryHistory(p.cid, p.qid, s, error).catch(() => undefined),
        errorText,
        readonlyError: t("connectionReadonlyError"),
        now: () => Date.now(),
      }, sql));
      if (succeeded.length === 0) return;
      const ddl = await SqlTextCommands.ddlType(p.databaseType, succeeded);
      if (ddl.table) latest.current.onReloadTables?.();
      if (ddl.suggest) {
        if (suggestTimer.current) clearTimeout(suggestTimer.current);
        suggestTimer.current = setTimeout(() => latest.current.onReloadCompletions?.(), SUGGEST_DELAY_MS);
      }
    } catch (e) {
      showFailure("error", e);
    }
  }

  const editorProps: Omit<QueryEditorProps, "value" | "onChange"> = {
    editorID: props.qid,
    databaseType: props.databaseType,
    onInit: (h) => { editor.current = h; },
    onRunSql: (type) => void runSql(type),
    onFormatSql: () => { if (content !== undefined) void editor.current?.formatSQL().catch((e) => showFailure("error", e)); },
    onMinifySql: () => { if (content !== undefined) void editor.current?.minifySQL().catch((e) => showFailure("error", e)); },
    onChangeSelection: setHasSelection,
  };
  const Editor = props.editor ?? PlainSqlEditor;

  // Run, Run Selection and Stop take turns in one place as wide as the widest, so the buttons before it in the
  // right-aligned toolbar stay where they are when a selection starts or ends, or a run starts or ends.
  const runControl = (
    <ReservedOneOf shown={isRunning ? "stop" : hasSelection ? "selection" : "run"} options={[
      { key: "run", node: (
        <MenuButton label={text("run")} data-testid="query-run" primary items={[
          { label: text("runCurrentStatement"), hint: "Ctrl+Enter", action: () => void runSql(RunSqlType.CurrentStatement) },
          { label: text("runAllStatement"), hint: "Shift+Ctrl+Enter", action: () => void runSql(RunSqlType.AllStatement) },
        ]} />
      ) },
      { key: "selection", node: <button className="query-tab-button query-tab-run" data-testid="query-run-selection" onClick={() => void runSql(RunSqlType.SelectionValue)}>{text("runSelectionSQL")}</button> },
      { key: "stop", node: <button className="query-tab-button query-tab-stop" data-testid="query-stop" onClick={() => runner.stop()}>{text("stop")}</button> },
    ]} />
  );

  return (
    <div className="query-tab" data-testid="query-tab">
      <div className="query-tab-toolbar">
        {unsaved ? <span className="query-tab-unsaved" data-testid="query-unsaved" title={text("unsavedQuery")}>● {text("unsavedQuery")}</span> : null}
        <HistoryButton qid={props.qid} />
        <MenuButton label={text("formatSQL")} data-testid="query-format" items={[
          { label: text("formatSQL"), hint: "Shift+Ctrl+L", action: () => editorProps.onFormatSql?.() },
          { label: text("minifySQL"), hint: "Shift+Ctrl+J", action: () => editorProps.onMinifySql?.() },
        ]} />
        {runControl}
      </div>
      <div className="query-tab-body">
        {/* Keyed by the query: each query keeps its own results height for the window's life. */}
        <SplitView
          id={props.qid} direction={SplitDirection.Vertical} pin={SplitPin.Last} persistent={SplitPersistence.Temporary}
          defaultPinSize={220} minPinSize={160} showPinned={hasResults}
          first={<div className="query-tab-editor">{content === undefined ? <div className="status-center">{text("loading")}</div> : <EditorHost key={props.qid} {...editorProps} Editor={Editor} initial={content} onText={setContent} />}</div>}
          last={hasResults ? (
            <div className="query-tab-results">
              <ResultsPane
                runner={runner}
                selected={selected}
                onSelect={setSelected}
                onClose={() => runner.close()}
                client={client}
                qid={props.qid}
              />
            </div>
          ) : null}
        />
      </div>
    </div>
  );
}

interface MenuItem { label: string; hint: string; action(): void }

export function MenuButton({ label, items, "data-testid": testId, primary }: { label: string; items: MenuItem[]; "data-testid"?: string; primary?: boolean }): ReactNode {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLDivElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  return (
    <div className="query-tab-menu" ref={holder} onBlur={(e) => { if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOpen(false); }}>
      <button className={`query-tab-button${primary ? " query-tab-run" : ""}`} data-testid={testId} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {label} ▾
      </button>
      {open ? (
        <div data-popover className="query-tab-menu-list" role="menu">
          {items.map((item) => (
            <button key={item.label} role="menuitem" className="query-tab-menu-item" onClick={() => { setOpen(false); item.action(); }}>
              <span>{item.label}</span><kbd>{item.hint}</kbd>
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
