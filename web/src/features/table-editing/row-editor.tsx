// The row editor beside the grid: one field per column; Insert sends the set
// columns, Update only those that differ from the row's old values (with
// nothing changed, Update is disabled and nothing is sent).
import { useCallback, useRef, useState, type ReactNode } from "react";
import { StatementView } from "./statement-view";
import { useDismiss } from "../../shared/ui/use-dismiss";
import type { ColumnInfo } from "../catalog";
import type { Condition, DatabaseClient, EditValue, TableEntry } from "../dialect";
import { errorText } from "../../shared/ipc";
import { t } from "../../shared/i18n/translation";
import { showMessageBox } from "../../shared/ui/message-box";
import { Reserved } from "../../shared/ui/reserved";
import { BusyLabel } from "../../shared/ui/busy-label";
import { changedValues, isSame } from "./edit-values";
import { OptionButton, RawToggle, ValueArea } from "./value-field";

export const RowEditType = { Update: 0, Insert: 1 } as const;
export type RowEditType = (typeof RowEditType)[keyof typeof RowEditType];

export interface RowEditRecord {
  type: RowEditType;
  values: Record<string, EditValue>;
  where?: Condition[];
  oldValue?: Record<string, EditValue>;
}

/** The statement of the editor's record. */
export function rowEditSql(client: Pick<DatabaseClient, "insertRowSql" | "updateTableRowSql">, entry: TableEntry, r: RowEditRecord): string {
  if (r.type === RowEditType.Insert) return client.insertRowSql(entry, r.values);
  return client.updateTableRowSql(entry, changedValues(r.values, r.oldValue ?? {}), r.where ?? []);
}

export function RowEditor(props: {
  record: RowEditRecord;
  columns: ColumnInfo[];
  entry: TableEntry;
  readonly: boolean;
  client: DatabaseClient;
  onChange(record: RowEditRecord): void;
  /** The statement ran: close and refresh. */
  onDone(): void;
}): ReactNode {
  const { record: r } = props;
  const [running, setRunning] = useState(false);
  const [sqlShown, setSqlShown] = useState<string | null>(null);
  const sqlHolder = useRef<HTMLSpanElement>(null);
  useDismiss(sqlHolder, sqlShown !== null, useCallback(() => setSqlShown(null), []));
  const set = (name: string, v: EditValue | undefined) => {
    const values = { ...r.values };
    if (v === undefined) delete values[name];
    else values[name] = v;
    props.onChange({ ...r, values });
  };
  const changed = (name: string) => name in r.values && (r.type === RowEditType.Insert || !(name in (r.oldValue ?? {})) || !isSame(r.values[name]!, r.oldValue![name]!));
  const nothingChanged = r.type === RowEditType.Update && Object.keys(changedValues(r.values, r.oldValue ?? {})).length === 0;

  const statement = (): string | null => {
    try { return rowEditSql(props.client, props.entry, r); } catch (e) { return errorText(e); }
  };
  const apply = async () => {
    if (r.type === RowEditType.Update && !r.where?.length) {
      showMessageBox(t("updateFailed"), t("primaryKeyNotFound"), "error");
      return;
    }
    let sql: string;
    try { sql = rowEditSql(props.client, props.entry, r); } catch (e) { showMessageBox(t("error"), errorText(e), "error"); return; }
    setRunning(true);
    try {
      await props.client.execute(sql);
      props.onDone();
    } catch (e) {
      showMessageBox(t("error"), errorText(e), "error");
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="table-row-editor" data-testid="row-editor">
      <div className="table-row-editor-fields">
        {props.columns.map((c, i) => {
          const v = r.values[c.name];
          const defaultShown = c.defaultValue === null ? undefined : c.defaultValue === "" ? "EMPTY" : c.defaultValue;
          return (
            <div key={c.name} className={`table-row-field${changed(c.name) ? " changed" : ""}`} data-testid="row-field" data-column={c.name}>
              <div className="table-row-field-head">
                {c.primaryKey ? <span title={t("primaryKey")}>🔑</span> : null}
                <b className="table-row-field-name" title={c.name}>{c.name}</b>
                <span className="result-grid-head-type table-row-field-type" title={c.datatype}>{c.datatype}</span>
                {c.notNull ? <span className="table-edit-marker">NOT NULL</span> : null}
                {c.defaultValue !== null ? <span className="table-edit-marker" title={defaultShown}>{t("defaultValue")}</span> : null}
                <span className="query-tab-strip-fill" />
                {props.readonly ? null : (
                  <Reserved shown={v !== undefined}>
                    <button className="table-edit-chip" data-testid="row-field-clear" onClick={() => set(c.name, undefined)}>{t("clear")}</button>
                  </Reserved>
                )}
                {props.readonly ? null : <><RawToggle value={v} onChange={(x) => set(c.name, x)} /><OptionButton onChange={(x) => set(c.name, x)} /></>}
              </div>
              <ValueArea value={v} emptyPlaceholder={defaultShown} readOnly={props.readonly} autoFocus={i === 0} onChange={(x) => set(c.name, x)} testId="row-field-text"
                keepSize={{ key: `RowEditor-${props.entry.schema}.${props.entry.table}.${c.name}`, keep: "height" }} />
            </div>
          );
        })}
      </div>
      <div className="table-row-editor-foot">
        <span className="query-tab-menu" ref={sqlHolder}>
          <button className="query-tab-button" data-testid="row-view-sql" onClick={() => setSqlShown(sqlShown === null ? statement() : null)}>{t("viewSQL")}</button>
          {sqlShown !== null ? (
            <div data-popover className="query-tab-popover table-sql-popover" data-testid="row-sql" style={{ bottom: 32, top: "auto", left: 0, right: "auto" }}>
              <StatementView sql={sqlShown} />
            </div>
          ) : null}
        </span>
        <span className="query-tab-strip-fill" />
        {props.readonly ? null : (
          <button className="query-tab-button query-tab-run" data-testid="row-apply" disabled={running || nothingChanged} onClick={() => void apply()}>
            <BusyLabel busy={running}>{t(r.type === RowEditType.Insert ? "insert" : "update")}</BusyLabel>
          </button>
        )}
      </div>
    </div>
  );
}
