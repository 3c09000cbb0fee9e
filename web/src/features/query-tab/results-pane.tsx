// The results of a run: a strip of result tabs (a status mark, "{n}. {name}",
// the statement on hover) and the selected task's content.
import { useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import type { DatabaseClient } from "../dialect";
import { gridDialectOf } from "./grid-dialect";
import { GridFooter } from "../result-grid/footer";
import { gridDataFromLists, type GridData } from "../result-grid/grid-data";
import type { QueryOutput } from "../database-session/commands";
import { ResultGridView } from "../result-grid/result-grid-view";
import { useTranslation } from "../../shared/i18n/translation";
import { useFitInWindow } from "../../shared/ui/fit-in-window";
import { resultLabel, TaskStatus, type QueryTask, type TaskRunner } from "./run-state";
import { SqlHighlightSlot as SqlHighlight } from "../sql-editor/code-editor-slot";

/**
 * Reads the run's tasks from the runner itself: what the pane shows goes when
 * the pane goes, with nothing of it left in the tab above (see QueryTab).
 */
export function ResultsPane(props: {
  runner: TaskRunner;
  /** The chosen result tab; a later tab than the run has shows its last one. */
  selected: number;
  onSelect(index: number): void;
  onClose(): void;
  client: DatabaseClient;
  qid: string;
}): ReactNode {
  const { t } = useTranslation();
  const { runner } = props;
  const tasks = useSyncExternalStore(runner.subscribe, () => runner.current.tasks) ?? [];
  const selected = Math.min(props.selected, tasks.length - 1);
  const task = tasks[selected];
  return (
    <div className="query-tab-results-pane" data-testid="query-results">
      <div className="query-tab-result-strip" role="tablist">
        {tasks.map((task, i) => (
          <ResultTabLabel key={i} task={task} index={i} active={i === selected} onSelect={() => props.onSelect(i)} />
        ))}
        <span className="query-tab-strip-fill" />
        <button className="icon-button" title={t("close")} aria-label={t("close")} data-testid="query-results-close" onClick={props.onClose}>✕</button>
      </div>
      <div className="query-tab-result-body" data-testid="query-result-body">
        {task ? <TaskContent key={selected} task={task} client={props.client} qid={props.qid} /> : null}
      </div>
    </div>
  );
}

function ResultTabLabel({ task, index, active, onSelect }: { task: QueryTask; index: number; active: boolean; onSelect(): void }): ReactNode {
  const [hover, setHover] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The statement's card is drawn below its tab, which may sit near the window's bottom or right edge.
  const anchor = useRef<HTMLButtonElement>(null);
  useFitInWindow(anchor, hover);
  let mark: ReactNode = null;
  if (task.status === TaskStatus.Running) mark = <span className="query-tab-spinner" data-mark="running" />;
  else if (task.status === TaskStatus.Over) mark = <span className={`query-tab-dot ${task.result?.success ? "ok" : "failed"}`} data-mark={task.result?.success ? "success" : "failure"} />;
  return (
    <button
      role="tab"
      aria-selected={active}
      className={`query-tab-result-tab${active ? " active" : ""}`}
      data-testid="query-result-tab"
      ref={anchor}
      onClick={onSelect}
      onPointerEnter={() => { timer.current = setTimeout(() => setHover(true), 300); }}
      onPointerLeave={() => { if (timer.current) clearTimeout(timer.current); setHover(false); }}
    >
      {mark}
      <span>{resultLabel(index + 1, task.name)}</span>
      {hover ? <span className="query-tab-sql-hover" data-popover><SqlHighlight value={task.sql} className="query-tab-sql-hover-text" /></span> : null}
    </button>
  );
}

/** Rows as lists of cells are wrapped; rows read from the packed reply are shown as they are. */
const asGridData = (output: QueryOutput | GridData): GridData => (Array.isArray(output.rows) ? gridDataFromLists(output as QueryOutput) : (output as GridData));

function TaskContent({ task, client, qid }: { task: QueryTask; client: DatabaseClient; qid: string }): ReactNode {
  const { t, tf } = useTranslation();
  const output = task.result?.success ? task.result.query : null;
  const data = useMemo(() => (output ? asGridData(output) : null), [output]);
  if (task.status === TaskStatus.Running) return <div className="status-center">{t("running")}</div>;
  if (task.status === TaskStatus.Waiting) return <div className="status-center">{t("waiting")}</div>;
  if (task.status === TaskStatus.Stopped) return <div className="status-center">{t("stopped")}</div>;
  const result = task.result;
  if (!result) return null;
  if (!result.success) {
    return (
      <div className="query-tab-result-error">
        <pre className="query-tab-error-text selectable font-mono" data-testid="query-error">{result.error}</pre>
        <GridFooter time={task.queryTime} />
      </div>
    );
  }
  const q = result.query;
  if (q.columns.length === 0 && q.rows.length === 0) {
    return (
      <div className="query-tab-result-error">
        <div className="status-center" data-testid="query-message">
          {q.rows_affected === null ? t("executeSuccess") : tf("rowsAffected", String(q.rows_affected))}
        </div>
        <GridFooter duration={q.duration} time={task.queryTime} />
      </div>
    );
  }
  return (
    <ResultGridView
      data={data!}
      dialect={gridDialectOf(client)}
      readonly
      saveColumnSizeID={`${qid}-${task.sql}`}
      footer={{ rowsCount: q.rows.length, colsCount: q.columns.length, duration: q.duration, time: task.queryTime }}
    />
  );
}
