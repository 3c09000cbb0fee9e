// The table view's toolbar popovers (Sort, Select Column, View SQL) and the pager.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import type { ColumnInfo } from "../catalog";
import { SortDirection, type Sort } from "../dialect";
import { useFuzzyFilter } from "../fuzzy-filter";
import { SqlTextCommands } from "../sql-text/commands";
import { useTranslation } from "../../shared/i18n/translation";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { SqlHighlightSlot } from "../sql-editor/code-editor-slot";
import { nextSort, PAGE_LIMITS, toggleColumn, typedPage, typedRange } from "./view-state";

function Popover({ label, testId, active, disabled, children }: { label: ReactNode; testId: string; active?: boolean; disabled?: boolean; children(close: () => void): ReactNode }): ReactNode {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  return (
    <span className="query-tab-menu" ref={holder} onBlur={(e) => { if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setOpen(false); }}>
      <button className={`query-tab-button${active ? " active" : ""}`} data-testid={testId} disabled={disabled} aria-expanded={open} onClick={() => setOpen(!open)}>{label}</button>
      {open ? <div data-popover className="query-tab-popover table-popover" tabIndex={-1}>{children(() => setOpen(false))}</div> : null}
    </span>
  );
}

/** A search field applied 200 ms after typing. */
function useDelayed(value: string): string {
  const [shown, setShown] = useState(value);
  useEffect(() => { const timer = setTimeout(() => setShown(value), 200); return () => clearTimeout(timer); }, [value]);
  return shown;
}

function ColumnSearch({ columns, children }: { columns: readonly ColumnInfo[]; children(list: readonly ColumnInfo[]): ReactNode }): ReactNode {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const applied = useDelayed(query);
  const list = useFuzzyFilter(columns, applied, (c) => `${c.name} ${c.datatype}`);
  return (
    <>
      <input className="table-popover-search" autoFocus value={query} onChange={(e) => setQuery(e.target.value)} data-testid="column-search" />
      {list.length === 0 ? <div className="status-center">{t("noSearchResult")}</div> : children(list)}
    </>
  );
}

export function SortButton({ columns, sort, disabled, onSort }: { columns: readonly ColumnInfo[]; sort: Sort | null; disabled: boolean; onSort(s: Sort | null): void }): ReactNode {
  const { t } = useTranslation();
  const arrow = (s: Sort | null) => (s === null ? "" : s.type === SortDirection.Descending ? " ↓" : " ↑");
  return (
    <Popover label={`${t("sort")}${arrow(sort)}`} testId="table-sort" active={sort !== null} disabled={disabled}>
      {() => (
        <ColumnSearch columns={columns}>
          {(list) => list.map((c) => (
            <button key={c.name} className="query-tab-menu-item" data-testid="sort-column" onClick={() => onSort(nextSort(sort, c.name))}>
              <span>{c.name} <small className="result-grid-head-type">{c.datatype}</small></span>
              <span>{sort?.name === c.name ? arrow(sort) : ""}</span>
            </button>
          ))}
        </ColumnSearch>
      )}
    </Popover>
  );
}

export function ColumnChoiceButton({ columns, choice, onChoice }: { columns: readonly ColumnInfo[]; choice: readonly string[] | null; onChoice(c: readonly string[] | null): void }): ReactNode {
  const { t } = useTranslation();
  const all = columns.map((c) => c.name);
  return (
    <Popover label={t("selectColumn")} testId="table-columns" active={choice !== null}>
      {() => (
        <>
          <div className="table-popover-row">
            <button className="table-edit-chip" onClick={() => onChoice(null)}>{t("selectAll")}</button>
            <button className="table-edit-chip" onClick={() => onChoice([])}>{t("deselectAll")}</button>
          </div>
          <ColumnSearch columns={columns}>
            {(list) => list.map((c) => (
              <button key={c.name} className="query-tab-menu-item" data-testid="choice-column" title={`${c.name} [${c.datatype}]`} onClick={() => onChoice(toggleColumn(choice, all, c.name))}>
                <span>{c.name}</span><span>{choice === null || choice.includes(c.name) ? "✓" : ""}</span>
              </button>
            ))}
          </ColumnSearch>
        </>
      )}
    </Popover>
  );
}

export function ViewSqlButton({ sql }: { sql: string }): ReactNode {
  const { t } = useTranslation();
  const [formatted, setFormatted] = useState<string | null>(null);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, formatted !== null, useCallback(() => setFormatted(null), []));
  return (
    <span className="query-tab-menu" ref={holder}>
      <button className="query-tab-button" data-testid="table-view-sql" onClick={() => {
        if (formatted !== null) { setFormatted(null); return; }
        setFormatted(sql);
        void SqlTextCommands.format(sql).then(setFormatted, () => undefined);
      }}>{t("viewSQL")}</button>
      {formatted !== null ? <div data-popover className="query-tab-popover table-sql-popover" data-testid="table-sql"><SqlHighlightSlot value={formatted} className="selectable" /></div> : null}
    </span>
  );
}

export function Pager({ page, limit, count, onPage }: { page: number; limit: number; count: number | undefined; onPage(page: number, limit?: number): void }): ReactNode {
  const { t, tf, numberUtil } = useTranslation();
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  const [typed, setTyped] = useState(String(page));
  const [chosen, setChosen] = useState(limit);
  const range = (a: number, b: number) => tf("rowsCount", `${numberUtil.format(a)}–${numberUtil.format(b)}`);
  const typedRows = typedRange(typed, chosen);
  const lastPage = count === undefined ? 0 : Math.ceil(count / limit);
  return (
    <span className="table-pager" data-testid="pager">
      <button className="result-grid-footer-button" title={`${t("firstPage")} (Shift+Ctrl+←)`} data-testid="pager-first" onClick={() => onPage(1)}>⇤</button>
      <button className="result-grid-footer-button" title={`${t("previousPage")} (Ctrl+←)`} data-testid="pager-previous" onClick={() => { if (page > 1) onPage(page - 1); }}>←</button>
      <span className="result-grid-popover-anchor" ref={holder}>
        <button className="result-grid-footer-button" data-testid="pager-range" onClick={() => { setTyped(String(page)); setChosen(limit); setOpen(!open); }}>
          {range((page - 1) * limit + 1, page * limit)}
        </button>
        {open ? (
          <div data-popover className="result-grid-popover up table-pager-popover">
            <label>{t("limit")}
              <select value={chosen} onChange={(e) => setChosen(Number(e.target.value))} data-testid="pager-limit">
                {PAGE_LIMITS.map((n) => <option key={n} value={n}>{tf("rowsCount", numberUtil.format(n))}</option>)}
              </select>
            </label>
            <label>{t("page")}<input autoFocus value={typed} onChange={(e) => setTyped(e.target.value)} data-testid="pager-page" /></label>
            <label>{t("rows")}<span>{typedRows ? range(typedRows[0], typedRows[1]) : ""}</span></label>
            <button className="query-tab-button query-tab-run" data-testid="pager-ok" onClick={() => { setOpen(false); onPage(typedPage(typed), chosen); }}>{t("ok")}</button>
          </div>
        ) : null}
      </span>
      <button className="result-grid-footer-button" title={`${t("nextPage")} (Ctrl+→)`} data-testid="pager-next" onClick={() => onPage(page + 1)}>→</button>
      <button className="result-grid-footer-button" title={`${t("lastPage")} (Shift+Ctrl+→)`} data-testid="pager-last" onClick={() => { if (lastPage > 0) onPage(lastPage); }}>⇥</button>
    </span>
  );
}
