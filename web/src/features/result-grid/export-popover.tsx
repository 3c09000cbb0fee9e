// The footer's "Export" button and its popover: page choice (table views),
// format, and the export itself.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { t as text, useTranslation } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { showMessageBox } from "../../shared/ui/message-box";
import { useDismiss } from "../../shared/ui/use-dismiss";
import type { GridDialect } from "./dialect";
import { EXPORT_FORMATS, runExport, WriteFailed, type ExportFormat } from "./export";
import type { GridData, TableEntry } from "./grid-data";

export function ExportButton(props: {
  data: GridData;
  dialect: GridDialect;
  entry: TableEntry | undefined;
  /** All rows of the table (table views); offers "All Pages" when given. */
  allRows?: () => Promise<GridData>;
}): ReactNode {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [allPages, setAllPages] = useState(true);
  const [format, setFormat] = useState<ExportFormat>("CSV");
  const [running, setRunning] = useState(false);
  const generation = useRef(0);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  const change = (fn: () => void) => { generation.current++; setRunning(false); fn(); };
  const start = () => {
    const mine = ++generation.current;
    const stillWanted = () => mine === generation.current;
    setRunning(true);
    const useAll = props.allRows !== undefined && allPages;
    runExport({ format, data: useAll ? props.allRows! : () => props.data, dialect: props.dialect, entry: props.entry, stillWanted }).then(
      (done) => {
        if (!stillWanted()) return;
        setRunning(false);
        if (done) setOpen(false);
      },
      (error) => {
        if (!stillWanted()) return;
        setRunning(false);
        if (error instanceof WriteFailed) showMessageBox(text("writeFileFailed"), error.message, "error");
        else showMessageBox(text("exportFailed"), errorText(error), "error");
      },
    );
  };
  return (
    <span className="result-grid-popover-anchor" ref={holder}>
      <button className="result-grid-footer-button" data-testid="grid-export" onClick={() => setOpen(!open)}>{t("export")}</button>
      {open ? (
        <div data-popover className="result-grid-popover up" data-testid="grid-export-popover">
          {props.allRows ? (
            <label>{t("page")}
              <select value={allPages ? "all" : "current"} onChange={(e) => change(() => setAllPages(e.target.value === "all"))}>
                <option value="all">{t("allPage")}</option>
                <option value="current">{t("currentPage")}</option>
              </select>
            </label>
          ) : null}
          <label>{t("format")}
            <select data-testid="grid-export-format" value={format} onChange={(e) => change(() => setFormat(e.target.value as ExportFormat))}>
              {EXPORT_FORMATS.map((f) => <option key={f} value={f}>{f}</option>)}
            </select>
          </label>
          <button className="button primary" data-testid="grid-export-run" disabled={running} onClick={start}>{t("export")}</button>
        </div>
      ) : null}
    </span>
  );
}
