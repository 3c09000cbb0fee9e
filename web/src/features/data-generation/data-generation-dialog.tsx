// The test-data dialog: value generators per column, the row count, and the
// INSERT statements the back end builds from them, inserted into the table,
// previewed, or exported to a file. It stays open after an insert.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { useQuery } from "@tanstack/react-query";
import { dialog, opener } from "../../shell";
import { t, useTranslation } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { showContextMenu } from "../../shared/ui/context-menu";
import { showFailure } from "../../shared/ui/failure";
import { showMessageBox } from "../../shared/ui/message-box";
import { boxStore } from "../../shared/ui/message-box-state";
import { isShown } from "../../shared/ui/view-keys";
import { Reserved } from "../../shared/ui/reserved";
import type { ColumnInfo } from "../catalog";
import type { DatabaseClient, TableEntry } from "../dialect";
import { SqlPreview } from "../sql-editor/sql-preview";
import { proposedFileName } from "../../shared/ui/files";
import { GeneratorEditor } from "./generator-editor";
import { buildOptions, exportFileName, GENERATOR_MENU, newGenerator, parseCount, type GeneratorDraft } from "./generators";
import "./data-generation.css";

export interface DataGenerationDialogProps {
  client: DatabaseClient;
  entry: TableEntry;
  columns: readonly ColumnInfo[];
  readonly: boolean;
  /** Reloads the table's rows after an insert. */
  onReload(): void;
  onClose(): void;
}

const ROW_SUGGESTIONS = ["1,000", "10,000", "100,000", "1,000,000"];

function ColumnHead({ column }: { column: ColumnInfo }): ReactNode {
  return (
    <div className="dg-column-head">
      <span className="dg-key">{column.primaryKey ? "🔑" : ""}</span>
      <span className="dg-name">{column.name}</span>
      <span className="dg-type">{column.datatype}</span>
      {column.notNull ? <span className="dg-badge" title="NOT NULL">N</span> : null}
      {column.defaultValue !== null ? <span className="dg-badge" title={column.defaultValue === "" ? "EMPTY" : column.defaultValue}>D</span> : null}
    </div>
  );
}

function PreviewButton({ client, entry, options }: { client: DatabaseClient; entry: TableEntry; options: NonNullable<ReturnType<typeof buildOptions>> }): ReactNode {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  const preview = useQuery({
    queryKey: ["batch-insert-preview", entry.schema, entry.table, JSON.stringify(options)],
    queryFn: () => client.batchInsertPreview(entry, options.columns, options.count),
    enabled: open,
    staleTime: Infinity,
  });
  return (
    <span className="dg-preview" ref={holder} onBlur={(e) => { if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOpen(false); }}>
      <button type="button" className="button" data-testid="dg-preview" aria-expanded={open} onClick={() => setOpen(!open)}>SQL</button>
      {open ? (
        <div data-popover className="dg-preview-pop" tabIndex={-1} data-testid="dg-preview-text" data-state={preview.status}>
          {preview.isPending ? <span className="spinner" />
            : preview.isError ? <div className="error-text">{errorText(preview.error)}</div>
            : <SqlPreview value={preview.data} className="dg-preview-sql" />}
          {preview.data !== undefined ? <pre hidden data-testid="dg-preview-raw">{preview.data}</pre> : null}
        </div>
      ) : null}
    </span>
  );
}

export function DataGenerationDialog(props: DataGenerationDialogProps): ReactNode {
  const { t: text } = useTranslation();
  const { client, entry, columns } = props;
  const [drafts, setDrafts] = useState<GeneratorDraft[][]>(() => columns.map(() => []));
  const [rows, setRows] = useState("1000");
  const [inserting, setInserting] = useState(false);
  const options = useMemo(() => buildOptions(columns.map((c, i) => ({ name: c.name, values: drafts[i] ?? [] })), rows), [columns, drafts, rows]);
  const countInvalid = parseCount(rows) === null;
  const box = useRef<HTMLDivElement>(null);
  const busy = useRef(false);
  busy.current = inserting;
  const close = useRef(props.onClose);
  close.current = props.onClose;

  // Escape closes the dialog wherever the focus is (after Insert the focus has
  // left the dialog with its disabled button and the message box), except
  // while a message box is over it (Escape is that box's), an insert runs or
  // its table's tab is hidden.
  useEffect(() => {
    box.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || boxStore.get() !== null || busy.current) return;
      if (!box.current || !isShown(box.current)) return;
      e.preventDefault();
      close.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const setColumn = (i: number, list: GeneratorDraft[]) => setDrafts((all) => all.map((l, j) => (j === i ? list : l)));
  const addMenu = (i: number) => showContextMenu(GENERATOR_MENU.map((m) => ({
    label: m.label === "Default" || m.label === "Null" ? m.label : t(m.label), separator: m.separator,
    onClick: () => setDrafts((all) => all.map((l, j) => (j === i ? [...l, newGenerator(m.kind)] : l))),
  })));

  async function insert(): Promise<void> {
    if (!options) return;
    setInserting(true);
    try {
      await client.batchInsert(entry, options.columns, options.count);
      showMessageBox(t("insertSuccess"), "", "success");
    } catch (error) {
      showFailure("error", error);
    } finally {
      setInserting(false);
      props.onReload();
      if (boxStore.get() === null) box.current?.focus();
    }
  }

  async function exportFile(): Promise<void> {
    if (!options) return;
    try {
      const path = await dialog.save({ defaultPath: proposedFileName(exportFileName(entry), "sql"), filters: [{ name: "SQL", extensions: ["sql"] }] });
      if (path === null) return;
      await client.exportBatchInsert(path, entry, options.columns, options.count);
      void opener.revealItemInDir(path).catch(() => undefined);
    } catch (error) {
      showFailure("exportFailed", error);
    }
  }

  return (
    <div className="ws-dialog-backdrop" data-testid="dg-backdrop"
      onMouseDown={(e) => { if (e.target === e.currentTarget && !inserting && boxStore.get() === null) props.onClose(); }}>
      <div className="dg-dialog" role="dialog" aria-modal="true" aria-label={text("dataGeneration")} data-testid="data-generation" ref={box} tabIndex={-1}>
        <div className="dg-title">
          <span>{text("dataGeneration")}</span>
          <button type="button" className="dash-icon-button dg-close" title={text("close")} aria-label={text("close")} data-testid="dg-close" onClick={props.onClose}>✕</button>
        </div>
        <div className="dg-body">
          {columns.map((column, i) => {
            const list = drafts[i] ?? [];
            return (
              <section className="dg-column" key={column.name} data-testid="dg-column" data-column={column.name}>
                <ColumnHead column={column} />
                <div className="dg-generators">
                  {list.map((draft, k) => (
                    <div className="dg-generator" key={k} data-testid="dg-generator">
                      <span className="dg-number">{k + 1}.</span>
                      <GeneratorEditor draft={draft} onChange={(d) => setColumn(i, list.map((x, n) => (n === k ? d : x)))} />
                      <button type="button" className="dg-icon" title="−" data-testid="dg-remove" onClick={() => setColumn(i, list.filter((_, n) => n !== k))}>−</button>
                    </div>
                  ))}
                  <div className="dg-add-row">
                    <button type="button" className="dg-icon" data-testid="dg-add" onClick={() => addMenu(i)}>+</button>
                    {list.length > 1 ? <span className="dg-note">{text("randomSelect")}</span> : null}
                  </div>
                </div>
              </section>
            );
          })}
        </div>
        <div className="dg-footer">
          <label className="dg-rows">
            <span>{text("rows")}</span>
            <input className="form-input" list="dg-row-counts" value={rows} data-testid="dg-rows" onChange={(e) => setRows(e.target.value.replaceAll(",", ""))} />
            <datalist id="dg-row-counts">{ROW_SUGGESTIONS.map((s) => <option key={s} value={s} />)}</datalist>
            <Reserved shown={countInvalid}><span className="dg-invalid">{text("invalidNumber")}</span></Reserved>
          </label>
          <span className="dg-actions">
            {/* Offered while the options read; their room stays, so "Insert" and "Rows" never shift. */}
            <Reserved shown={options !== null}>
              <button type="button" className="button" data-testid="dg-export" onClick={() => void exportFile()}>{text("export")}</button>
            </Reserved>
            <Reserved shown={options !== null}>
              {options ? <PreviewButton client={client} entry={entry} options={options} /> : <button type="button" className="button">SQL</button>}
            </Reserved>
            {props.readonly ? null : (
              <button type="button" className="button primary" disabled={!options || inserting} data-testid="dg-insert" onClick={() => void insert()}>
                {inserting ? <span className="spinner" /> : null}{text("insert")}
              </button>
            )}
          </span>
        </div>
      </div>
    </div>
  );
}
