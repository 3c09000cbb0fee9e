// The SQLite and DuckDB table choice: the whole database ("Select All") or the
// tables picked as chips, searched by a fuzzy filter.
import { useState, type ReactNode } from "react";
import { errorText } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import type { ConnectionConfig } from "../../shared/connection-record";
import { useFuzzyFilter } from "../fuzzy-filter";
import { useDebouncedText } from "../schema-tree/use-debounced";
import { isSelected, toggleAll, toggleTable, type TableSelection } from "./table-selection";
import { useBackupTables } from "./use-backup-tables";

const SEARCH_DELAY_MS = 200;

export interface TablePickerProps {
  config: ConnectionConfig;
  selection: TableSelection;
  onChange: (next: TableSelection) => void;
  /** Shown under the chips once the tables are known. */
  note?: string;
}

export function TablePicker({ config, selection, onChange, note }: TablePickerProps): ReactNode {
  const { t } = useTranslation();
  const tables = useBackupTables(config);
  const [search, setSearch] = useState("");
  const query = useDebouncedText(search, SEARCH_DELAY_MS);
  const shown = useFuzzyFilter(tables.data, query, (name) => name);

  if (tables.isPending || tables.isFetching) return <div className="backup-picker"><span className="spinner" role="status" aria-label={t("loading")} /></div>;
  if (tables.isError) {
    return (
      <div className="backup-picker">
        <div className="error-text selectable" role="alert">{errorText(tables.error)}</div>
        <button type="button" className="button primary" onClick={() => void tables.refetch()}>{t("refresh")}</button>
      </div>
    );
  }
  const every = tables.data;
  if (every.length === 0) return <div className="backup-picker backup-muted">{t("noTable")}</div>;
  return (
    <div className="backup-picker" data-testid="table-picker">
      <div className="backup-picker-bar">
        <input className="backup-input" placeholder={t("search")} aria-label={t("search")} value={search} onChange={(e) => setSearch(e.target.value)} />
        {search === "" ? (
          <label className="backup-check">
            <input type="checkbox" checked={selection.all} onChange={() => onChange(toggleAll(selection))} />
            {t("selectAll")}
          </label>
        ) : null}
      </div>
      <div className="backup-chips backup-table-grid">
        {shown.map((name) => {
          const on = isSelected(selection, name);
          return (
            <button key={name} type="button" className={on ? "backup-chip selected" : "backup-chip"} aria-pressed={on} title={name}
              onClick={() => onChange(toggleTable(selection, name, every))}>
              <span className="backup-chip-text">{name}</span>
            </button>
          );
        })}
      </div>
      {note ? <div className="backup-muted">{note}</div> : null}
    </div>
  );
}
