// A table view: one page of a table's rows in the grid, narrowed by a WHERE
// text, sorted by one column, with a column choice, paging with a remembered
// page size, foreign-key markers to follow, and (on a connection that is not
// read-only) the grid's pending edits, the commit bar and the row editor.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { foreignKeys, reverseForeignKeys, type ColumnInfo } from "../catalog";
import type { QueryOutput } from "../database-session/commands";
import { databaseClient, DefaultKeyword, FilterType as DialectFilter, SortDirection, type DatabaseClient, type EditValue, type Sort, type TableEntry } from "../dialect";
import { gridDialectOf } from "../query-tab/grid-dialect";
import { cellText } from "../result-grid/copy-formats";
import { gridDataFromLists, type GridData } from "../result-grid/grid-data";
import type { FilterType as GridFilter, GridSort } from "../result-grid/menus";
import type { ResultGrid } from "../result-grid/result-grid";
import { ResultGridView } from "../result-grid/result-grid-view";
import { CellEditor } from "../table-editing/cell-editor";
import { CommitCard } from "../table-editing/commit-card";
import { commitPlan, keepWithin, rowKey, setCell, toEditValue, toggleDeleted, type PendingChanges } from "../table-editing/edit-values";
import { RowEditor, RowEditType, type RowEditRecord } from "../table-editing/row-editor";
import { SplitView } from "../layout/split-view";
import { SplitDirection, SplitPersistence, SplitPin } from "../layout/split-size";
import { copyText } from "../../shared/ui/clipboard";
import { errorText } from "../../shared/ipc";
import { t, tf, useTranslation } from "../../shared/i18n/translation";
import { ErrorView } from "../../shared/ui/error-view";
import { showMessageBox } from "../../shared/ui/message-box";
import { BusyLabel } from "../../shared/ui/busy-label";
import { OverflowToolbar } from "../../shared/ui/overflow-toolbar";
import { useViewKeys } from "../../shared/ui/view-keys";
import { shortcutLabel } from "../keyboard-shortcuts/shortcut-label";
import { readPageSize, writePageSize } from "./page-size";
import { ColumnChoiceButton, Pager, SortButton, ViewSqlButton } from "./toolbar";
import { TableEventType, type TableBus } from "./table-bus";
import { useFetch } from "./use-fetch";
import { consistentChoice, consistentSort, lastPage } from "./view-state";
import { WhereInput, type WhereInputHandle } from "./where-input";
import "../query-tab/query-tab.css";
import "./table-view.css";

/** The WHERE field never narrows below this: room for the filter text and its buttons. */
const WHERE_MIN_WIDTH = 150;

export interface TableViewProps {
  cid: string;
  entry: TableEntry;
  /** Views have no "Edit Table". */
  tableType?: "table" | "view";
  /** `readonly` of the connection's configuration: every editing item is disabled. */
  readonly: boolean;
  /**
   * The window's connect attempt: part of every fetch key, so a reconnect
   * fetches everything again; null while the window has no open connection,
   * when nothing is fetched and the view keeps what it has. Absent: 0.
   */
  connectAttempt?: number | null;
  client?: DatabaseClient;
  /** The workspace's table event bus (Refresh, SetSearch); absent: the view hears nothing. */
  bus?: TableBus;
  /** The tab is shown: its keys act. */
  visible?: boolean;
  /** A foreign key was followed: open (or activate) the target table with this filter. */
  onFollowForeignKey?(target: TableEntry, filter: string): void;
  onEditTable?(): void;
  onDataGeneration?(columns: ColumnInfo[], refresh: () => void): void;
}

const toGridSort = (s: Sort | null): GridSort | null => (s ? { name: s.name, type: s.type === SortDirection.Descending ? "DESC" : "ASC" } : null);
const fromGridSort = (s: GridSort | null): Sort | null => (s ? { name: s.name, type: s.type === "DESC" ? SortDirection.Descending : SortDirection.Ascending } : null);
const FILTERS: Record<GridFilter, DialectFilter> = {
  IsNull: DialectFilter.IsNull, IsNotNull: DialectFilter.IsNotNull, Equal: DialectFilter.Equal, NotEqual: DialectFilter.NotEqual,
  Greater: DialectFilter.GreaterThan, GreaterEqual: DialectFilter.GreaterThanOrEqual, Less: DialectFilter.LessThan, LessEqual: DialectFilter.LessThanOrEqual,
};

export function TableView(props: TableViewProps): ReactNode {
  const { cid, entry } = props;
  const [limit, setLimit] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    void readPageSize(cid, entry.schema, entry.table).then((n) => { if (live) setLimit(n); });
    return () => { live = false; };
  }, [cid, entry.schema, entry.table]);
  if (limit === null) return null;
  return <TableViewBody {...props} limit={limit} setLimit={setLimit} />;
}

function TableViewBody(props: TableViewProps & { limit: number; setLimit(n: number): void }): ReactNode {
  const { t: text } = useTranslation();
  const client = props.client ?? databaseClient;
  const { cid, entry, limit } = props;
  const readonly = props.readonly;
  const [search, setSearchState] = useState("");
  const [outside, setOutside] = useState(0);
  const [page, setPage] = useState(1);
  const [sort, setSort] = useState<Sort | null>(null);
  const [choice, setChoice] = useState<readonly string[] | null>(null);
  const [editor, setEditor] = useState<RowEditRecord | null>(null);
  const [pending, setPending] = useState<PendingChanges>({});
  const [reload, setReload] = useState(0);
  const grid = useRef<ResultGrid | null>(null);
  const where = useRef<WhereInputHandle>(null);
  const attempt = props.connectAttempt === undefined ? 0 : props.connectAttempt;
  const keyed = (...parts: string[]) => (attempt === null ? null : [...parts, String(attempt), entry.schema, entry.table].join("\u0000"));

  // The table's columns and keys stay known while a new connect attempt fetches them again, so the
  // sort, the column choice and an open row editor hold until the answer says otherwise. These three
  // leave after the page's rows (`later`): the back end may answer one connection's commands in the
  // order they came, and the rows are what the user waits for; the page statement needs none of them.
  const columns = useFetch<ColumnInfo[]>(keyed("columns"), () => client.tableColumnsInfo(entry.schema, entry.table), reload, errorText, true, true);
  const keys = useFetch(keyed("keys"), async () => {
    const [forward, backward] = await Promise.all([foreignKeys(client, entry), reverseForeignKeys(client, entry)]);
    return { foreignKeys: forward, reverseForeignKeys: backward };
  }, reload, errorText, true, true);
  const countKey = keyed("count");
  const count = useFetch<number>(countKey && `${countKey}\u0000${search}`, () => client.tableRowsCount(entry.schema, entry.table, search), reload, errorText, false, true);
  const columnNames = useMemo(() => columns.data?.map((c) => c.name), [columns.data]);
  const shownSort = columns.loading && columns.data === undefined ? sort : consistentSort(sort, columnNames);
  const shownChoice = consistentChoice(choice, columnNames);
  const offset = (page - 1) * limit;
  let pageSql = "";
  let pageSqlError: string | null = null;
  try { pageSql = client.queryTableSql(entry, { limit, offset }, search, shownChoice, shownSort); } catch (e) { pageSqlError = errorText(e); }
  const rows = useFetch<GridData & { output: QueryOutput }>(
    pageSqlError === null && attempt !== null ? `rows\u0000${attempt}\u0000${pageSql}` : null,
    async () => { const output = await client.query(pageSql); return { ...gridDataFromLists(output), output }; },
    reload, errorText,
  );

  const refresh = useCallback(() => { setPending({}); setReload((n) => n + 1); }, []);
  const applySearch = useCallback((value: string, fromOutside: boolean) => {
    setSearchState(value);
    setPage(1);
    if (fromOutside) setOutside((n) => n + 1);
  }, []);

  // Consistency after each change of data.
  useEffect(() => { if (sort !== shownSort && !(columns.loading && columns.data === undefined)) setSort(shownSort); }, [shownSort]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => { if (choice !== shownChoice) setChoice(shownChoice); }, [shownChoice]); // eslint-disable-line react-hooks/exhaustive-deps
  const data = rows.data;
  useEffect(() => {
    if (data) setPending((p) => keepWithin(p, data.rows.length, data.columns.length));
  }, [data]);

  // The bus: Refresh and SetSearch for this table while the tab is open.
  const latest = useRef({ refresh, applySearch });
  latest.current = { refresh, applySearch };
  useEffect(() => {
    if (!props.bus) return;
    const id = props.bus.listen(entry, (m) => {
      if (m.type === TableEventType.Refresh) latest.current.refresh();
      else if (m.type === TableEventType.SetSearch) { setPending({}); latest.current.applySearch(m.searchValue, true); }
    });
    return () => props.bus?.remove(id);
  }, [props.bus, entry.schema, entry.table]); // eslint-disable-line react-hooks/exhaustive-deps

  const primaryKeys = useMemo(() => columns.data?.filter((c) => c.primaryKey).map((c) => c.name), [columns.data]);
  const keyTexts = { primaryKeyNotFound: t("primaryKeyNotFound"), hiddenPrimaryColumn: (n: string) => tf("hidenPrimaryColumnMsg", n) };

  const toPage = (p: number, l = limit) => {
    setPage(p);
    if (l !== limit) props.setLimit(l);
    void writePageSize(cid, entry.schema, entry.table, l).catch(() => undefined);
  };
  const last = () => lastPage(count.data ?? 0, limit);

  const openEditor = (row: number | null, type: RowEditType) => {
    if (!data) return;
    if (row === null) { setEditor({ type: RowEditType.Insert, values: {} }); return; }
    const values: Record<string, EditValue> = {};
    data.columns.forEach((c, col) => { values[c.name] = toEditValue(data.output.rows[row]![col]!); });
    if (type === RowEditType.Insert) { setEditor({ type, values }); return; }
    if (!columns.data) { showMessageBox(t("error"), t("primaryKeyNotFound"), "error"); return; }
    try {
      const where = rowKey(primaryKeys ?? [], data.columns, (col) => data.output.rows[row]![col]!, keyTexts);
      setEditor({ type, values, where, oldValue: { ...values } });
    } catch (e) {
      showMessageBox(t("error"), errorText(e), "error");
    }
  };

  // Its keys while the tab is shown (Ctrl+Shift+F and Ctrl+Shift+R are the sidebar's).
  const root = useRef<HTMLDivElement>(null);
  const typing = (e: KeyboardEvent) => e.target instanceof HTMLInputElement || e.target instanceof HTMLTextAreaElement;
  useViewKeys(root, {
    "Ctrl+R": refresh,
    "Ctrl+I": () => setEditor((ed) => (ed ? null : { type: RowEditType.Insert, values: {} })),
    "Ctrl+F": () => where.current?.focus(),
    // In a text field these move the caret by words.
    "Ctrl+ArrowLeft": (e) => (typing(e) ? false : toPage(Math.max(page - 1, 1))),
    "Ctrl+Shift+ArrowLeft": (e) => (typing(e) ? false : toPage(1)),
    "Ctrl+ArrowRight": (e) => (typing(e) ? false : toPage(page + 1)),
    "Ctrl+Shift+ArrowRight": (e) => (typing(e) ? false : toPage(last())),
  }, { enabled: props.visible !== false });

  let plan: ReturnType<typeof commitPlan> | { error: string } | null = null;
  const hasPending = Boolean(pending.deletedRows?.size || pending.updatedCells?.size);
  if (data && hasPending && !readonly) {
    try {
      plan = commitPlan({
        client, entry, primaryKeys, columns: data.columns, cell: (r, c) => data.output.rows[r]![c]!, pending,
        texts: { ...keyTexts, deleteCommitMsg: (n) => tf("deleteCommitMsg", n), updateCommitMsg: (n) => tf("updateCommitMsg", n) },
      });
    } catch (e) {
      plan = { error: errorText(e) };
    }
  }

  let body: ReactNode;
  if (pageSqlError !== null) body = <div className="error-text table-view-error">{pageSqlError}</div>;
  else if (rows.error !== undefined) {
    // A failed page (the server down, a wrong filter): its error, and a way to fetch again.
    body = (
      <div className="table-view-error" data-testid="table-rows-error">
        <ErrorView className="error-text" text={rows.error} />
        <button className="query-tab-button" data-testid="table-retry" disabled={rows.loading} onClick={refresh}>{text("refresh")}</button>
      </div>
    );
  }
  else if (!data) body = <div className="status-center">{text("loading")}</div>;
  else {
    const footerErrors = [
      ...(columns.error !== undefined ? [{ title: text("columns"), message: columns.error }] : []),
      ...(keys.error !== undefined ? [{ title: text("foreignKeys"), message: keys.error }] : []),
      ...(count.error !== undefined ? [{ title: text("rowsCountTitle"), message: count.error }] : []),
    ];
    body = (
      <ResultGridView
        data={data}
        dialect={gridDialectOf(client)}
        entry={entry}
        readonly={readonly}
        startNumber={offset + 1}
        saveColumnSizeID={`${entry.schema}.${entry.table}`}
        primaryKeys={primaryKeys}
        sort={toGridSort(shownSort)}
        onChangeSort={(s) => { setSort(fromGridSort(s)); }}
        foreignKeys={keys.data?.foreignKeys}
        reverseForeignKeys={keys.data?.reverseForeignKeys}
        onClickForeignKey={(key, value) => {
          try { props.onFollowForeignKey?.(key.toTable, client.whereSearchSQL(key.toColumn, value as never)); } catch (e) { showMessageBox(t("error"), errorText(e), "error"); }
        }}
        deletedRows={pending.deletedRows}
        updatedCells={pending.updatedCells}
        // On a read-only connection the items are there but disabled, and Backspace does nothing.
        onDeleteRows={(set) => {
          if (readonly) return;
          setPending((p) => ({ ...p, deletedRows: toggleDeleted(p.deletedRows, set) }));
          grid.current?.resetSelection([...set].pop() ?? null);
        }}
        onUpdateCell={(cell, v) => {
          if (readonly) return;
          const value: EditValue | undefined = v === "null" ? null : v === "default" ? DefaultKeyword : v === "empty" ? { value: "", raw: false } : undefined;
          setPending((p) => ({ ...p, updatedCells: setCell(p.updatedCells, cell, value) }));
        }}
        onEditRow={(row, type) => openEditor(row, type === "Insert" ? RowEditType.Insert : RowEditType.Update)}
        setWhereSql={(w) => applySearch(w, true)}
        filterSql={(column, f) => client.tableFilterSQL(column, { type: FILTERS[f.type], value: f.value as never })}
        renderCellEditor={(cell, close) => {
          const index = cell.row * data.columns.length + cell.col;
          const value = data.output.rows[cell.row]![cell.col]!;
          return (
            <CellEditor
              cell={value}
              datatype={data.columns[cell.col]?.datatype ?? ""}
              sizeKey={`${entry.schema}.${entry.table}.${data.columns[cell.col]?.name ?? ""}`}
              pending={pending.updatedCells?.get(index)}
              readonly={readonly}
              onCommit={(v) => setPending((p) => ({ ...p, updatedCells: setCell(p.updatedCells, index, v) }))}
              onCopy={() => void copyText(cellText(value, gridDialectOf(client)))}
              onClose={close}
            />
          );
        }}
        gridRef={(g) => { grid.current = g; }}
        footer={{
          rowsCount: count.data,
          colsCount: data.columns.length,
          duration: rows.loading ? undefined : data.duration,
          time: rows.loading ? undefined : rows.time,
          errors: footerErrors,
          pager: <Pager page={page} limit={limit} count={count.data} onPage={toPage} />,
          allRows: async () => gridDataFromLists(await client.query(client.queryTableSql(entry, null, search, shownChoice, shownSort))),
        }}
      />
    );
  }

  const allColumns = columns.data ?? [];
  return (
    <div className="table-view" data-testid="table-view" ref={root}>
      <OverflowToolbar
        className="query-tab-toolbar table-view-toolbar"
        moreLabel={text("moreActions")}
        leadMinWidth={WHERE_MIN_WIDTH}
        lead={<WhereInput ref={where} applied={search} outside={outside} columns={allColumns} onApply={(w) => applySearch(w, false)} />}
        items={[
          { key: "refresh", node: <button className="query-tab-button" data-testid="table-refresh" title={shortcutLabel(text("refresh"), ["Ctrl", "R"])} disabled={rows.loading} aria-busy={rows.loading} onClick={refresh}>
            <BusyLabel busy={rows.loading}>{text("refresh")}</BusyLabel>
          </button> },
          { key: "sort", node: <SortButton columns={allColumns} sort={shownSort} disabled={!columns.data} onSort={setSort} /> },
          { key: "columns", node: <ColumnChoiceButton columns={allColumns} choice={shownChoice} onChoice={setChoice} /> },
          ...(props.tableType !== "view" && props.onEditTable ? [{ key: "edit", node: <button className="query-tab-button" onClick={props.onEditTable}>{text("editTable")}</button> }] : []),
          { key: "row", node: (
            <button
              className={`query-tab-button${editor ? " active" : ""}`}
              data-testid="table-row-editor"
              title={`${text(editor?.type === RowEditType.Update ? "updateRow" : "insertRow")} (Ctrl+I)`}
              onClick={() => setEditor(editor ? null : { type: RowEditType.Insert, values: {} })}
            >{text(editor?.type === RowEditType.Update ? "updateRow" : "insertRow")}</button>
          ) },
          ...(props.onDataGeneration ? [{ key: "generate", node: (
            <button className="query-tab-button" disabled={!columns.data} onClick={() => columns.data && props.onDataGeneration?.(columns.data, refresh)}>{text("dataGeneration")}</button>
          ) }] : []),
          { key: "sql", node: <ViewSqlButton sql={pageSql} /> },
        ]}
      />
      <div className="table-view-body">
        {/* The row editor's width is one setting for every table, kept across windows and restarts. */}
        <SplitView
          id="InsertRow" direction={SplitDirection.Horizontal} pin={SplitPin.Last} persistent={SplitPersistence.Permanent}
          defaultPinSize={250} minPinSize={172} maxPinSize={500} showPinned={editor !== null && columns.data !== undefined}
          first={
            <div className="table-view-grid">
              {body}
              {plan && data ? (
                <CommitCard plan={plan} client={client} onDiscard={() => setPending({})} onCommitted={refresh} />
              ) : null}
            </div>
          }
          last={editor && columns.data ? (
            <div className="table-view-editor">
              <RowEditor
                key={`${editor.type}:${JSON.stringify(editor.where ?? null, (_k, v: unknown) => (typeof v === "bigint" ? v.toString() : v))}`}
                record={editor}
                columns={columns.data}
                entry={entry}
                readonly={readonly}
                client={client}
                onChange={setEditor}
                onDone={() => { setEditor(null); refresh(); }}
              />
            </div>
          ) : null}
        />
      </div>
    </div>
  );
}
