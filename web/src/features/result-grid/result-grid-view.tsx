// The grid component: header, canvas grid, popovers and footer, wired to the
// page's settings (texts, number and bytes formats, transform rules). See
// README.md for its props.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { showSettingsWindow } from "../../shared/commands";
import { MONOSPACE_FONT } from "../../shared/settings/local-storage";
import { t as text, useTranslation } from "../../shared/i18n/translation";
import { clipboard } from "../../shell";
import { copyText } from "../../shared/ui/clipboard";
import { errorText, replyDropped } from "../../shared/ipc";
import { PackedRows } from "../../shared/decoder/row-index";
import { showMessageBox } from "../../shared/ui/message-box";
import { showContextMenu } from "../../shared/ui/context-menu";
import { useFitInWindow } from "../../shared/ui/fit-in-window";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { timestampColumns } from "../column-transforms/rules";
import { startBytesFormat, startTransformRules, useBytesFormat, useTransformRules } from "../column-transforms/store";
import { CellViewer } from "./cell-viewer";
import { defaultWidths } from "./column-defaults";
import { cellText, columnValues, copyRows, type CopyFormat } from "./copy-formats";
import type { GridDialect } from "./dialect";
import { ExportButton } from "./export-popover";
import { GridFooter, type FooterError } from "./footer";
import { columnRanges, DATA_MIN_WIDTH, INDEX_COLUMN, readChangedSizes, writeChangedSizes, type ColumnSizes } from "./geometry";
import { QUERY_ENTRY, type GridData, type TableEntry } from "./grid-data";
import { GridHeader } from "./header";
import { cellMenu, headerMenu, type FilterType, type GridSort } from "./menus";
import { gridFonts, ResultGrid, type CellRect, type ForeignKey, type ForeignKeyMap } from "./result-grid";
import type { CellPosition } from "./selection";
import "./result-grid.css";

export interface ResultGridProps {
  data: GridData;
  dialect: GridDialect;
  entry?: TableEntry;
  readonly?: boolean;
  startNumber?: number;
  reserveSizeY?: number;
  saveColumnSizeID?: string;
  primaryKeys?: string[];
  sort?: GridSort | null;
  onChangeSort?(sort: GridSort | null): void;
  foreignKeys?: ForeignKeyMap;
  reverseForeignKeys?: ForeignKeyMap;
  deletedRows?: ReadonlySet<number>;
  updatedCells?: ReadonlyMap<number, unknown>;
  onDeleteRows?(rows: Set<number>): void;
  onUpdateCell?(cell: number, value: "null" | "default" | "empty" | undefined): void;
  onEditRow?(row: number, type: "Update" | "Insert"): void;
  onClickForeignKey?(key: ForeignKey, value: unknown): void;
  /** The WHERE text of a filter; needs `filterSql`. */
  setWhereSql?(where: string): void;
  filterSql?(column: string, filter: { type: FilterType; value: unknown }): string;
  /** Footer contents; the footer is shown when given. */
  footer?: { rowsCount?: number; colsCount?: number; duration?: number; time?: number; errors?: FooterError[]; pager?: ReactNode; allRows?: () => Promise<GridData> };
  /** An editable grid's cell editor, shown in place of the read-only viewer. */
  renderCellEditor?(cell: CellPosition, close: () => void): ReactNode;
  /** The grid instance, for the page (benchmarks, focus). */
  gridRef?: (grid: ResultGrid | null) => void;
}

/** From this size a result's memory is worth a collection of its own once it is let go. */
const LARGE_RESULT_BYTES = 1024 * 1024;

const pageFamily = () => (typeof document === "undefined" ? "sans-serif" : getComputedStyle(document.body).fontFamily || "sans-serif");

/** Whether a web font can be measured yet; becomes true once it has loaded (widths measured before then are measured again). */
function useFontLoaded(font: string): boolean {
  const [loaded, setLoaded] = useState(() => typeof document === "undefined" || !document.fonts || document.fonts.check(font));
  useEffect(() => {
    if (loaded) return;
    let live = true;
    document.fonts.load(font).then(() => { if (live) setLoaded(true); }, () => undefined);
    return () => { live = false; };
  }, [font, loaded]);
  return loaded;
}

export function ResultGridView(props: ResultGridProps): ReactNode {
  const { t, tableNumberUtil } = useTranslation();
  const bytesFormat = useBytesFormat();
  const rules = useTransformRules();
  useEffect(() => { startTransformRules(); startBytesFormat(); }, []);
  const { data, dialect } = props;
  const entry = props.entry ?? QUERY_ENTRY;
  const container = useRef<HTMLDivElement>(null);
  const [grid, setGrid] = useState<ResultGrid | null>(null);
  const [scrollLeft, setScrollLeft] = useState(0);
  const [viewer, setViewer] = useState<{ cell: CellPosition; pos: { left: number; top: number } } | null>(null);
  const [keyChoice, setKeyChoice] = useState<{ cell: CellPosition; area: CellRect; keys: ForeignKey[] } | null>(null);
  // The cell editor closes by its own buttons and keys only (a press elsewhere must not drop what was typed);
  // it and the foreign-key choice stay inside the window.
  const editorAnchor = useRef<HTMLDivElement>(null);
  useFitInWindow(editorAnchor, viewer !== null && props.renderCellEditor !== undefined);
  const keyChoiceBox = useRef<HTMLDivElement>(null);
  useDismiss(keyChoiceBox, keyChoice !== null, useCallback(() => setKeyChoice(null), []));
  const primaryKeys = props.primaryKeys ?? [];

  // The index column fits the largest row number this result shows.
  const largestIndex = (props.startNumber ?? 1) + Math.max(data.rows.length, 1) - 1;
  const monoFont = useMemo(() => gridFonts(MONOSPACE_FONT, pageFamily()).mono, []);
  const monoLoaded = useFontLoaded(monoFont);
  const defaults = useMemo(
    () => defaultWidths(data.columns, primaryKeys, pageFamily(), { largest: largestIndex, font: monoFont }),
    [data.columns, primaryKeys.join("\u0000"), largestIndex, monoFont, monoLoaded],
  );
  const [changed, setChanged] = useState<Record<string, number>>(() => readChangedSizes(props.saveColumnSizeID));
  const sizes: ColumnSizes = useMemo(() => ({ changed, defaultWidth: defaults }), [changed, defaults]);
  const ranges = useMemo(() => columnRanges(data.columns.map((c) => c.name), sizes), [data.columns, sizes]);

  // Callbacks read the latest props through a ref, so the grid is built once.
  const latest = useRef(props);
  latest.current = props;

  const positionUnder = (g: ResultGrid, cell: CellPosition) => {
    const rect = g.getCellPosition(cell);
    const box = container.current?.getBoundingClientRect();
    if (!rect || !box) return null;
    const left = Math.min(Math.max(6, rect.x), Math.max(6, box.width - 6 - 320));
    const top = Math.min(Math.max(6, rect.y + rect.height + 32), Math.max(6, box.height + 32 - 6 - 160));
    return { left, top };
  };

  useLayoutEffect(() => {
    const el = container.current;
    if (!el) return;
    const g = new ResultGrid(el, { monospaceFamily: MONOSPACE_FONT, reserveSizeY: props.reserveSizeY ?? 120, columnSizes: sizes, data, pageFamily: pageFamily() });
    g.callbacks = {
      onScrollHorizontal: setScrollLeft,
      onCellView: (cell) => { const pos = positionUnder(g, cell); if (pos) setViewer({ cell, pos }); },
      onCellCopy: (cell) => void copyText(cellText(g.getQuery().rows.cell(cell.row, cell.col), latest.current.dialect)),
      onRowsCopy: (rows) => void copyText(copyRows("Text" as CopyFormat, g.getQuery(), rows, latest.current.dialect, latest.current.entry ?? QUERY_ENTRY)),
      onRowView: (row) => latest.current.onEditRow?.(row, "Update"),
      onChangeColumnSizes: (s) => { setChanged(s.changed); writeChangedSizes(latest.current.saveColumnSizeID, s.changed); },
      onContextMenu: (cell) => void openCellMenu(g, cell),
      onForeignKeyClick: (cell, area, keys) => {
        if (keys.length === 1) latest.current.onClickForeignKey?.(keys[0]!, g.getQuery().rows.cell(cell.row, cell.col));
        else if (keys.length > 1) setKeyChoice({ cell, area, keys });
      },
      onCellPositionChange: () => setViewer((v) => {
        if (!v) return v;
        const pos = positionUnder(g, v.cell);
        return pos ? { cell: v.cell, pos } : null;
      }),
    };
    if (props.onDeleteRows) g.callbacks.onRowsDelete = (rows) => latest.current.onDeleteRows?.(rows);
    if (!props.onClickForeignKey) delete g.callbacks.onForeignKeyClick;
    setGrid(g);
    props.gridRef?.(g);
    return () => { props.gridRef?.(null); g.destroy(); setGrid(null); };
    // The grid is built once per mount; inputs reach it through the effects below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const timestamps = useMemo(
    () => timestampColumns(props.entry ? props.entry.table : null, data.columns, data.rows.length, rules),
    [props.entry?.table, data, rules],
  );
  useEffect(() => { grid?.updateQuery(data); setViewer(null); setKeyChoice(null); }, [grid, data]);
  // A large packed result let go (closed, replaced, its grid gone) is given
  // back to the system soon instead of whenever the page's collector next runs.
  useEffect(() => () => { if (data.rows instanceof PackedRows && data.rows.byteLength >= LARGE_RESULT_BYTES) replyDropped(); }, [data]);
  useEffect(() => { grid?.updateColumnSizes(sizes); }, [grid, sizes]);
  // The keys may come after the rows (a table view asks for them later): they only add markers, so an
  // open cell editor stays with what was typed; a choice among the old keys goes.
  useEffect(() => { grid?.updateForeignKeys(props.foreignKeys); setKeyChoice(null); }, [grid, props.foreignKeys]);
  useEffect(() => { grid?.updateReverseForeignKeys(props.reverseForeignKeys); setKeyChoice(null); }, [grid, props.reverseForeignKeys]);
  useEffect(() => { grid?.updateStartNumber(props.startNumber ?? 1); }, [grid, props.startNumber]);
  useEffect(() => { grid?.updateNoRowsText(t("noRows")); }, [grid, t]);
  useEffect(() => { grid?.updateNumberFormat(tableNumberUtil); }, [grid, tableNumberUtil]);
  useEffect(() => { grid?.updateBytesFormat(bytesFormat); }, [grid, bytesFormat]);
  useEffect(() => { grid?.updateTimestampColumns(timestamps); }, [grid, timestamps]);
  useEffect(() => { grid?.updateDeletedRows(props.deletedRows); }, [grid, props.deletedRows]);
  useEffect(() => { grid?.updateUpdatedCells(props.updatedCells); }, [grid, props.updatedCells]);

  async function openCellMenu(g: ResultGrid, cell: CellPosition): Promise<void> {
    const p = latest.current;
    const query = g.getQuery();
    const rows = g.getSelectedRowsArray();
    const ent = p.entry ?? QUERY_ENTRY;
    let clipboardText: string | null = null;
    if (p.setWhereSql && p.filterSql) {
      try { clipboardText = (await navigator.clipboard.readText()) || null; } catch {
        try { clipboardText = (await clipboard.readText()) || null; } catch { clipboardText = null; }
      }
    }
    const column = query.columns[cell.col]!;
    const value = query.rows.cell(cell.row, cell.col);
    const filterSql = p.filterSql;
    const setWhere = p.setWhereSql;
    const items = cellMenu(text, {
      copyCell: () => void copyText(cellText(value, p.dialect)),
      copyRows: (format) => void copyText(copyRows(format, query, rows, p.dialect, ent)),
      copyColumnValues: () => void copyText(columnValues(query, rows, cell.col, p.dialect)),
      filter: filterSql && setWhere ? {
        clipboardText,
        // A value the dialect cannot write (a list or a map cell) is reported, never thrown out of the menu.
        apply: (type, fromClipboard) => {
          let where: string;
          try { where = filterSql(column.name, { type, value: fromClipboard ?? value }); } catch (error) {
            showMessageBox(text("error"), errorText(error), "error");
            return;
          }
          setWhere(where);
        },
      } : undefined,
      updateCellAs: p.onUpdateCell ? (v) => p.onUpdateCell?.(cell.row * query.columns.length + cell.col, v) : undefined,
      editRow: p.onEditRow ? () => p.onEditRow?.(cell.row, "Update") : undefined,
      duplicateRow: p.onEditRow ? () => p.onEditRow?.(cell.row, "Insert") : undefined,
      deleteRows: p.onDeleteRows ? () => p.onDeleteRows?.(new Set(rows)) : undefined,
      readonly: Boolean(p.readonly),
      selectedCount: rows.length,
    });
    showContextMenu(items, () => g.focus());
  }

  const openHeaderMenu = (col: number) => {
    const column = data.columns[col];
    if (!column || !grid) return;
    const resize = (width: number) => {
      const next = { ...changed, [column.name]: width };
      setChanged(next);
      writeChangedSizes(props.saveColumnSizeID, next);
    };
    showContextMenu(headerMenu(text, column, props.sort, {
      copyName: () => void copyText(column.name),
      copyDataType: () => void copyText(column.datatype),
      openTransforms: () => void showSettingsWindow("table").catch(() => undefined),
      fitContent: () => resize(grid.getColumnContentSize(col)),
      fitMinimum: () => resize(DATA_MIN_WIDTH),
      setSort: props.onChangeSort ? (s) => props.onChangeSort?.(s) : undefined,
    }), () => grid.focus());
  };

  const cycleSort = (name: string) => {
    const s = props.sort;
    if (!props.onChangeSort) return;
    if (!s || s.name !== name) props.onChangeSort({ name, type: "ASC" });
    else if (s.type === "ASC") props.onChangeSort({ name, type: "DESC" });
    else props.onChangeSort(null);
  };

  const headerColumns = data.columns.map((c) => ({ ...c, primaryKey: primaryKeys.includes(c.name), minWidth: DATA_MIN_WIDTH }));
  const viewerValue = viewer ? data.rows.cell(viewer.cell.row, viewer.cell.col) : undefined;
  const footer = props.footer;

  return (
    <div className="result-grid" data-testid="result-grid">
      <div className="result-grid-body">
        <GridHeader
          columns={headerColumns}
          ranges={ranges}
          scrollLeft={scrollLeft}
          sort={props.sort}
          sortable={Boolean(props.onChangeSort)}
          onResize={(index, width, done) => {
            const name = index === 0 ? INDEX_COLUMN.name : data.columns[index - 1]!.name;
            const next = { ...changed, [name]: width };
            setChanged(next);
            if (done) writeChangedSizes(props.saveColumnSizeID, next);
          }}
          onSortClick={cycleSort}
          onContextMenu={openHeaderMenu}
        />
        <div className="result-grid-container" ref={container} data-testid="grid-canvas-container" />
        {viewer && props.renderCellEditor ? (
          <div className="result-grid-editor-anchor" ref={editorAnchor} style={{ position: "absolute", left: viewer.pos.left, top: viewer.pos.top, zIndex: 10 }}>
            {props.renderCellEditor(viewer.cell, () => { setViewer(null); grid?.focus(); })}
          </div>
        ) : viewer ? (
          <CellViewer
            value={viewerValue}
            datatype={data.columns[viewer.cell.col]?.datatype ?? ""}
            position={viewer.pos}
            onCopy={() => void copyText(cellText(viewerValue, dialect))}
            onClose={() => { setViewer(null); grid?.focus(); }}
          />
        ) : null}
        {keyChoice ? (
          <div className="result-grid-popover" ref={keyChoiceBox} data-popover style={{ left: keyChoice.area.x, top: keyChoice.area.y + keyChoice.area.height + 32 }}>
            {keyChoice.keys.map((k, i) => (
              <button key={i} className="result-grid-menu-item" onClick={() => {
                setKeyChoice(null);
                props.onClickForeignKey?.(k, data.rows.cell(keyChoice.cell.row, keyChoice.cell.col));
                grid?.focus();
              }}>{`${k.toTable.table}.${k.toColumn}`}</button>
            ))}
          </div>
        ) : null}
      </div>
      {footer ? (
        <GridFooter
          rowsCount={footer.rowsCount}
          colsCount={footer.colsCount}
          duration={footer.duration}
          time={footer.time}
          errors={footer.errors}
          pager={footer.pager}
          exportButton={<ExportButton data={data} dialect={dialect} entry={props.entry} allRows={footer.allRows} />}
        />
      ) : null}
    </div>
  );
}
