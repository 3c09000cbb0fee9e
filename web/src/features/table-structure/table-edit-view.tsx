// The edit-table view: the table's columns and indexes as loaded, the user's
// additions, renames and deletions marked row by row, the statements they make
// in the preview, and "Save", which sends them in one transaction. Every save
// attempt reloads the structure, so the view shows what the database holds.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { t } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { showFailure } from "../../shared/ui/failure";
import { showMessageBox } from "../../shared/ui/message-box";
import { useViewKeys } from "../../shared/ui/view-keys";
import type { DatabaseClient } from "../dialect/client";
import type { TableEntry } from "../kinds/rows/values";
import { columnStatus, columnSuggestions, editStatements, indexStatus, loadedState, newIndex, type EditColumn, type EditState } from "./edit-plan";
import { Flag, IndexColumnChip, IndexOptionChip, Preview, StatusDot } from "./parts";
import "./table-structure.css";

export interface TableEditViewProps {
  client: DatabaseClient;
  readonly: boolean;
  entry: TableEntry;
  dataTypes: readonly string[];
  /** Tells an open table view of this table to reload. */
  onSaved?: (entry: TableEntry) => void;
  /**
   * The window's connect attempt: a new one loads the structure again, and
   * changes not yet saved stay as they are; null while the window has no open
   * connection (nothing is loaded). Absent: 0.
   */
  connectAttempt?: number | null;
}

type Load = { state: "loading" } | { state: "failed"; error: string } | { state: "ready" };

export function TableEditView({ client, readonly, entry, dataTypes, onSaved, connectAttempt = 0 }: TableEditViewProps): ReactNode {
  const [load, setLoad] = useState<Load>({ state: "loading" });
  const [edit, setEdit] = useState<EditState>(() => loadedState([], []));
  const [saving, setSaving] = useState(false);
  // The structure loaded after a save that went through: "Success" shows until the next change or load.
  const [saved, setSaved] = useState<EditState | null>(null);

  const { schema, table } = entry;
  const statementsOf = useCallback((s: EditState): string[] => {
    try { return editStatements(client, { schema, table }, s); } catch (error) { return [`-- ${errorText(error)}`]; }
  }, [client, schema, table]);

  /** Loads the structure; with `keepChanges` a working state that has statements stays instead. */
  const reload = useCallback(async (keepChanges = false): Promise<EditState | null> => {
    setLoad({ state: "loading" });
    try {
      const [columns, indexes] = await Promise.all([client.tableColumnsInfo(schema, table), client.tableIndexs({ schema, table })]);
      const loaded = loadedState(columns, indexes);
      setEdit((current) => (keepChanges && statementsOf(current).length > 0 ? current : loaded));
      setLoad({ state: "ready" });
      return loaded;
    } catch (error) {
      setLoad({ state: "failed", error: errorText(error) });
      return null;
    }
  }, [client, schema, table, statementsOf]);
  // The first load, and one per new connect attempt: what the user changed meanwhile is kept
  // (Refresh is the way to drop it).
  useEffect(() => { if (connectAttempt !== null) void reload(true); }, [reload, connectAttempt]);

  const statements = useMemo(() => statementsOf(edit), [statementsOf, edit]);

  const loadedColumns = edit.snapshotColumns.length;
  const loadedIndexes = edit.snapshotIndexes.length;
  const setColumn = (i: number, patch: Partial<EditColumn>) =>
    setEdit((s) => ({ ...s, columns: s.columns.map((c, k) => (k === i ? { ...c, ...patch } : c)) }));
  const toggle = (set: ReadonlySet<number>, i: number) => { const next = new Set(set); if (!next.delete(i)) next.add(i); return next; };

  async function save(): Promise<void> {
    setSaving(true);
    setSaved(null);
    let ok = false;
    try {
      await client.transaction(statements);
      onSaved?.(entry);
      ok = true;
    } catch (error) {
      showFailure("saveFailed", error);
    }
    setSaving(false);
    const loaded = await reload();
    if (ok) setSaved(loaded);
  }

  function refresh(): void {
    if (statements.length === 0 || readonly) { void reload(); return; }
    showMessageBox(t("discardChanges"), t("discardChangesMessage"), "warning", [
      { label: t("cancel"), onClick: () => undefined },
      { label: t("discard"), primary: true, onClick: () => void reload() },
    ]);
  }

  const view = useRef<HTMLDivElement>(null);
  useViewKeys(view, { "Ctrl+R": refresh });

  return (
    <div className="ts-view" data-testid="table-edit-view" ref={view}>
      <div className="ts-toolbar">
        <button type="button" className="button" title={t("refresh")} data-testid="refresh" onClick={refresh}>⟳</button>
        <span className="ts-spacer" />
        {saved !== null && saved === edit ? (
          <span className="ts-saved" role="status" data-testid="saved">✓ {t("success")}</span>
        ) : null}
        <Preview sql={statements.length === 0 ? t("noChanges") : statements.join("\n")} format={false} />
        {!readonly && (
          <button type="button" className="button primary" disabled={statements.length === 0 || saving} data-testid="save" onClick={() => void save()}>
            {t("save")}
          </button>
        )}
      </div>
      {load.state === "loading" && <div className="status-center">{t("loading")}</div>}
      {load.state === "failed" && <div className="status-center error-text">{load.error}</div>}
      {load.state === "ready" && (
        <div className="ts-body">
          <section className="ts-section ts-columns">
            <div className="ts-head"><span /><span>{t("column")}</span><span>{t("datatype")}</span><span>{t("defaultValue")}</span><span>{t("constraint")}</span><span /></div>
            {edit.columns.map((c, i) => {
              const loaded = i < loadedColumns;
              const status = columnStatus(edit, i);
              return (
                <div className={`ts-row${status === "deleted" ? " deleted" : ""}`} key={i} data-testid="column-row">
                  <StatusDot status={status} />
                  <input value={c.name} aria-label={t("column")} onChange={(e) => setColumn(i, { name: e.target.value })} />
                  <input value={c.datatype} readOnly={loaded} list="ts-edit-types" aria-label={t("datatype")} onChange={(e) => setColumn(i, { datatype: e.target.value })} />
                  <input value={c.defaultValue ?? ""} readOnly={loaded} aria-label={t("defaultValue")}
                    onChange={(e) => setColumn(i, { defaultValue: e.target.value === "" ? null : e.target.value })} />
                  <span className="ts-flags">
                    <Flag label={t("primaryKey")} on={c.primaryKey} disabled={loaded} onChange={(on) => setColumn(i, { primaryKey: on })} />
                    <Flag label={t("notNull")} on={c.notNull} disabled={loaded} onChange={(on) => setColumn(i, { notNull: on })} />
                    {!loaded && <Flag label={t("unique")} on={c.unique} onChange={(on) => setColumn(i, { unique: on })} />}
                  </span>
                  <button type="button" className="icon-button" title={loaded && status === "deleted" ? t("restore") : t("delete")}
                    onClick={() => setEdit((s) => (loaded
                      ? { ...s, deletedColumns: toggle(s.deletedColumns, i) }
                      : { ...s, columns: s.columns.filter((_, k) => k !== i) }))}>
                    {loaded && status === "deleted" ? t("restore") : "✕"}
                  </button>
                </div>
              );
            })}
            <datalist id="ts-edit-types">{dataTypes.map((d) => <option key={d} value={d} />)}</datalist>
            <button type="button" className="button ts-add" data-testid="add-column" onClick={() => setEdit((s) => ({
              ...s, columns: [...s.columns, { name: "", datatype: "", defaultValue: null, primaryKey: false, notNull: false, unique: false }],
            }))}>+ {t("column")}</button>
          </section>

          <section className="ts-section ts-indexes">
            <div className="ts-head"><span /><span>{t("index")}</span><span>{t("option")}</span><span>{t("column")}</span><span /></div>
            {edit.indexes.map((index, i) => {
              const loaded = i < loadedIndexes;
              const status = indexStatus(edit, i);
              const setIndex = (next: typeof index) => setEdit((s) => ({ ...s, indexes: s.indexes.map((x, k) => (k === i ? next : x)) }));
              return (
                <div className={`ts-row${status === "deleted" ? " deleted" : ""}`} key={i} data-testid="index-row">
                  <StatusDot status={status} />
                  <input value={index.name ?? ""} aria-label={t("index")} readOnly={loaded && !client.allowRenameIndex()}
                    onChange={(e) => setIndex({ ...index, name: e.target.value === "" ? null : e.target.value })} />
                  <IndexOptionChip index={index} readonly={loaded} onChange={(x) => { if (!loaded) setIndex(x); }} />
                  <span className="ts-flags">
                    {index.columns.map((col, j) => (
                      <IndexColumnChip key={j} name={col.name} suggestions={columnSuggestions(edit.columns)} readonly={loaded}
                        startOpen={!loaded && col.name === ""}
                        onChange={(name) => { if (!loaded) setIndex({ ...index, columns: index.columns.map((x, k) => (k === j ? { name } : x)) }); }}
                        onRemove={() => { if (!loaded) setIndex({ ...index, columns: index.columns.filter((_, k) => k !== j) }); }} />
                    ))}
                    {!loaded && <button type="button" className="ts-flag" title={t("addIndexColumn")} data-testid="add-index-column"
                      onClick={() => setIndex({ ...index, columns: [...index.columns, { name: "" }] })}>+</button>}
                  </span>
                  <button type="button" className="icon-button" title={loaded && status === "deleted" ? t("restore") : t("delete")}
                    onClick={() => setEdit((s) => (loaded
                      ? { ...s, deletedIndexes: toggle(s.deletedIndexes, i) }
                      : { ...s, indexes: s.indexes.filter((_, k) => k !== i) }))}>
                    {loaded && status === "deleted" ? t("restore") : "✕"}
                  </button>
                </div>
              );
            })}
            <button type="button" className="button ts-add" data-testid="add-index" onClick={() => setEdit((s) => ({ ...s, indexes: [...s.indexes, newIndex()] }))}>+ {t("index")}</button>
          </section>
        </div>
      )}
    </div>
  );
}
