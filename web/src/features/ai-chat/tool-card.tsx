// A tool call in the chat, drawn by its state: asking for approval, waiting,
// its result, skipped or failed.
import { Suspense, lazy, useCallback, useState, type ReactNode } from "react";
import { databaseClient } from "../dialect";
import { gridDataFromLists } from "../result-grid/grid-data";
import { ResultGridView } from "../result-grid/result-grid-view";
import { gridDialectOf } from "../query-tab/grid-dialect";
import { useTranslation } from "../../shared/i18n/translation";
import { clipboard } from "../../shell";
import { shortcutLabel } from "../keyboard-shortcuts/shortcut-label";
import type { Figure } from "./tools/chart-stats";
import { chartRecords, paletteColor } from "./chart-records";
import type { ChartType } from "./tool-chart";
import { SqlHighlightSlot as SqlHighlight } from "../sql-editor/code-editor-slot";
import { showContextMenu } from "../../shared/ui/context-menu";
import { showMessageBox } from "../../shared/ui/message-box-state";
import { errorText } from "../../shared/ipc";
import { EXPORT_FORMATS, runExport, WriteFailed } from "../result-grid/export";
import { figureText, resultFileName } from "./card-options";

export interface ToolPart {
  type: string;
  toolCallId: string;
  state: string;
  input?: unknown;
  output?: unknown;
  errorText?: string;
  approval?: { id: string; approved?: boolean; reason?: string };
}

export interface ApprovalAnswer { (id: string, approved: boolean): void }

const ROW_HEIGHT = 32;
const readingTools = new Set(["listDatabaseSchemas", "getDatabaseSchema", "getTableSchema", "getColumnSampleValues"]);

const record = (v: unknown): Record<string, unknown> => (typeof v === "object" && v !== null ? (v as Record<string, unknown>) : {});
const str = (v: unknown): string => (typeof v === "string" ? v : "");

function InputSummary({ name, input }: { name: string; input: unknown }): ReactNode {
  const { tf } = useTranslation();
  const x = record(input);
  switch (name) {
    case "getDatabaseSchema":
      return x.schemaName ? <span className="tool-summary">{str(x.schemaName)}</span> : null;
    case "getTableSchema":
      return <span className="tool-summary">{x.schemaName ? `${str(x.schemaName)}.${str(x.tableName)}` : str(x.tableName)}</span>;
    case "getColumnSampleValues":
      return (
        <span className="tool-summary">
          {str(x.tableName)} {(Array.isArray(x.columns) ? x.columns : []).map((c, i) => <span key={i} className="chip">{String(c)}</span>)}
          {typeof x.limit === "number" ? ` LIMIT: ${tf("rowsCount", x.limit)}` : null}
        </span>
      );
    case "runSQLQuery":
      return <SqlHighlight value={str(x.sql)} className="tool-sql" />;
    case "generateChart":
      return (
        <div className="tool-summary">
          <div>{`[${str(x.chartType)}] ${str(x.chartTitle)}`} <span className="chip">{str(x.dimension)}</span>
            {(Array.isArray(x.series) ? x.series : []).map((s, i) => <span key={i} className="chip">{String(s)}</span>)}</div>
          <SqlHighlight value={str(x.sql)} className="tool-sql" />
        </div>
      );
    default:
      return null;
  }
}

function JsonViewer({ input, output }: { input: unknown; output?: unknown }): ReactNode {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="tool-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>{open ? "▾" : "▸"}</button>
      {open ? (
        <div className="tool-json font-mono selectable">
          <div>{t("toolInput")}</div><pre>{JSON.stringify(input, null, 2)}</pre>
          {output !== undefined ? <><div>{t("toolOutput")}</div><pre>{JSON.stringify(output, null, 2)}</pre></> : null}
        </div>
      ) : null}
    </>
  );
}

interface QueryOutputLike { columns: { name: string; datatype: string }[]; rows: unknown[][]; rows_affected?: number | null; duration?: number }

function ResultGrid({ result, sizeKey, fill }: { result: QueryOutputLike; sizeKey: string; fill?: boolean }): ReactNode {
  const rows = result.rows.length;
  const height = fill ? "100%" : (Math.min(Math.max(rows, 1), 10) + 1) * ROW_HEIGHT + 12;
  const data = gridDataFromLists({ columns: result.columns, rows: result.rows as never });
  return (
    <div className="tool-grid" style={{ height }} data-testid="tool-grid">
      <ResultGridView data={data} dialect={gridDialectOf(databaseClient)} readonly saveColumnSizeID={sizeKey} reserveSizeY={0} />
    </div>
  );
}

function durationText(ms: number | undefined): string {
  if (ms === undefined) return "";
  return ms < 1000 ? `${ms}ms` : `${(ms / 1000).toFixed(2)}s`;
}

/** "Option": Copy SQL, and the result's export to CSV, JSON or SQL when it has columns. */
interface OptionLabels { copySql: string; export: string; writeFileFailed: string; exportFailed: string }

function openOptions(sql: string, result: QueryOutputLike, label: OptionLabels): void {
  const exportAs = (format: (typeof EXPORT_FORMATS)[number]) => {
    runExport({
      format, data: () => gridDataFromLists({ columns: result.columns, rows: result.rows as never }),
      dialect: gridDialectOf(databaseClient), entry: undefined, stillWanted: () => true,
      defaultPath: resultFileName(new Date(), format),
    }).catch((error: unknown) => {
      if (error instanceof WriteFailed) showMessageBox(label.writeFileFailed, error.message, "error");
      else showMessageBox(label.exportFailed, errorText(error), "error");
    });
  };
  showContextMenu([
    { label: label.copySql, onClick: () => void clipboard.writeText(sql).catch(() => undefined) },
    ...(result.columns.length > 0 ? [
      { label: label.export, disabled: true, separator: true },
      ...EXPORT_FORMATS.map((format) => ({ label: format, onClick: () => exportAs(format) })),
    ] : []),
  ]);
}

function CardButtons({ sql, result, showSql, onShowSql }: { sql: string; result: QueryOutputLike; showSql: boolean; onShowSql(show: boolean): void }): ReactNode {
  const { t } = useTranslation();
  return (
    <>
      <button type="button" className="tool-button" aria-pressed={showSql} data-testid="tool-view-sql" onClick={() => onShowSql(!showSql)}>{t("viewSQL")}</button>
      <button type="button" className="tool-button" data-testid="tool-option" onClick={() => openOptions(sql, result, {
        copySql: t("copySql"), export: t("export"), writeFileFailed: t("writeFileFailed"), exportFailed: t("exportFailed"),
      })}>{t("option")}</button>
    </>
  );
}

function QueryCard({ sql, result }: { sql: string; result: QueryOutputLike }): ReactNode {
  const { t, tf } = useTranslation();
  const [showSql, setShowSql] = useState(false);
  return (
    <div className="tool-card tool-result" data-testid="tool-query-card">
      <div className="tool-head">
        <span className="tool-name">{t("sqlQueryCard")}</span>
        <CardButtons sql={sql} result={result} showSql={showSql} onShowSql={setShowSql} />
      </div>
      {showSql ? <SqlHighlight value={sql} className="tool-sql selectable" /> : null}
      {result.columns.length > 0 ? <ResultGrid result={result} sizeKey={`tool-query-${sql}`} /> : null}
      <div className="tool-foot" data-testid="tool-query-foot">
        <span title={tf("rowsCount", "")}>{tf("rowsCount", result.rows.length)}</span>
        <span title={tf("colsCount", "")}>{tf("colsCount", result.columns.length)}</span>
        <span>{result.rows_affected === null || result.rows_affected === undefined ? "N/A" : tf("rowsAffected", result.rows_affected)}</span>
        <span>{durationText(result.duration)}</span>
      </div>
    </div>
  );
}

interface ChartOutput { queryResult: QueryOutputLike; series: { colorIndex: number; min: Figure; max: Figure; avg: Figure; sum: Figure }[] }

const ToolChart = lazy(() => import("./tool-chart"));
const CHART_TYPES: readonly ChartType[] = ["bar", "line", "area", "pie"];

function ChartIcon({ type }: { type: ChartType }): ReactNode {
  const shape = type === "bar" ? <path d="M3 13V8M7 13V4M11 13V6" />
    : type === "line" ? <path d="M2 12l4-5 3 3 5-6" />
      : type === "area" ? <path d="M2 13l4-6 3 3 5-6v9z" />
        : <path d="M8 2a6 6 0 1 0 6 6H8z" />;
  return (
    <svg className="tool-chart-icon" width="14" height="14" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.6"
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">{shape}</svg>
  );
}

/** True once the element has come into view; the chart is drawn only then. */
function useSeen(): [(el: HTMLElement | null) => void, boolean] {
  const [seen, setSeen] = useState(false);
  const ref = useCallback((el: HTMLElement | null) => {
    if (!el || seen) return;
    if (typeof IntersectionObserver === "undefined") { setSeen(true); return; }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) { setSeen(true); observer.disconnect(); }
    });
    observer.observe(el);
  }, [seen]);
  return [ref, seen];
}

function ChartCard({ input, output }: { input: Record<string, unknown>; output: ChartOutput }): ReactNode {
  const { t, numberUtil } = useTranslation();
  const [showSql, setShowSql] = useState(false);
  const [asTable, setAsTable] = useState(false);
  const [bodyRef, seen] = useSeen();
  const sql = str(input.sql);
  const type: ChartType = CHART_TYPES.includes(input.chartType as ChartType) ? (input.chartType as ChartType) : "bar";
  const names = Array.isArray(input.series) ? input.series.map(String) : [];
  const result = output.queryResult;
  const empty = result.columns.length === 0 || result.rows.length === 0;
  const series = names.map((name, i) => ({ name, colorIndex: output.series[i]?.colorIndex ?? i }));
  return (
    <div className="tool-card tool-result" data-testid="tool-chart-card">
      <div className="tool-head">
        <ChartIcon type={type} />
        <span className="tool-name">{str(input.chartTitle)}</span>
        <button type="button" className="tool-button" aria-pressed={asTable} data-testid="tool-chart-table"
          onClick={() => setAsTable(!asTable)}>{t("table")}</button>
        <CardButtons sql={sql} result={result} showSql={showSql} onShowSql={setShowSql} />
      </div>
      {showSql ? <SqlHighlight value={sql} className="tool-sql selectable" /> : null}
      <div className="tool-chart-body" ref={bodyRef} data-testid="tool-chart-body">
        {empty ? <div className="tool-empty">{t("noRows")}</div>
          : asTable ? <ResultGrid result={result} sizeKey={`tool-chart-${sql}`} fill />
            : seen ? (
              <Suspense fallback={null}>
                <ToolChart type={type} dimension={str(input.dimension)} series={series} records={chartRecords(result.columns, result.rows)} />
              </Suspense>
            ) : null}
      </div>
      {output.series.map((s, i) => (
        <div key={i} className="tool-foot">
          {names.length > 1 ? <span><span className="tool-chart-mark" style={{ background: paletteColor(s.colorIndex) }} />{names[i]}</span> : null}
          <span>Min: {figureText(s.min, numberUtil)}</span><span>Max: {figureText(s.max, numberUtil)}</span>
          <span>Avg: {figureText(s.avg, numberUtil)}</span><span>Sum: {figureText(s.sum, numberUtil)}</span>
        </div>
      ))}
    </div>
  );
}

export function ToolCard({ part, onAnswer }: { part: ToolPart; onAnswer: ApprovalAnswer }): ReactNode {
  const { t } = useTranslation();
  const name = part.type.replace(/^tool-/, "");
  const head = (mark: ReactNode) => (
    <div className="tool-head">{mark}<span className="tool-name">{name}</span></div>
  );
  switch (part.state) {
    case "approval-requested":
    case "approval-responded":
      return (
        <div className="tool-card" data-testid="tool-approval" data-state={part.state} data-tool={name}>
          {head(part.state === "approval-responded" ? <span className="spinner" /> : null)}
          <InputSummary name={name} input={part.input} />
          {part.state === "approval-requested" && part.approval ? (
            <div className="tool-actions">
              <button type="button" className="button" title={shortcutLabel(t("skip"), ["Alt", "Ctrl", "Enter"])}
                onClick={() => onAnswer(part.approval!.id, false)}>{t("skip")}</button>
              <button type="button" className="button primary" title={shortcutLabel(t("allow"), ["Ctrl", "Enter"])}
                onClick={() => onAnswer(part.approval!.id, true)}>{t("allow")}</button>
            </div>
          ) : null}
        </div>
      );
    case "output-available":
      if (name === "runSQLQuery") return <QueryCard sql={str(record(part.input).sql)} result={part.output as QueryOutputLike} />;
      if (name === "generateChart") return <ChartCard input={record(part.input)} output={part.output as ChartOutput} />;
      return <div className="tool-card" data-testid="tool-done" data-tool={name}>{head(<span className="mark ok">✓</span>)}<JsonViewer input={part.input} output={part.output} /></div>;
    case "output-denied":
      return <div className="tool-card dim" data-testid="tool-denied" data-tool={name}>{head(<span className="mark skip">⤼</span>)}<JsonViewer input={part.input} /></div>;
    case "output-error":
      return (
        <div className="tool-card" data-testid="tool-error" data-tool={name}>
          {head(<span className="mark fail">✕</span>)}
          <div className="tool-error-text selectable">{part.errorText}</div>
          <JsonViewer input={part.input} />
        </div>
      );
    default:
      return readingTools.has(name) || name === "runSQLQuery" || name === "generateChart"
        ? <div className="tool-card">{head(<span className="spinner" />)}</div> : null;
  }
}
