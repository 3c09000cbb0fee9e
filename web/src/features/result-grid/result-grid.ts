// ResultGrid: the canvas grid. It owns one canvas kept in the visible part of a
// scrolling container, draws at most once per animation frame, keeps focus and
// selection, draws its own scroll bars and reports what the user asks for
// through callbacks. Nothing exists per cell outside the canvas.
//
// The canvas lies under the scrolling container, not inside it: WebKitGTK
// composites a canvas held in place by sticky positioning, inside a container
// that has nothing to scroll, above later positioned elements over it, so the
// commit bar and the export popover over a short result in a wide window were
// laid out (and took clicks) but not painted. Under the container the canvas
// is an ordinary positioned layer; the container above it is transparent.
import type { BytesFormat } from "../../shared/settings/local-storage";
import type { TimestampColumns } from "../column-transforms/rules";
import {
  columnAt, columnRanges, contentOffset, DATA_MIN_WIDTH, ROW_HEIGHT, scrollIntoView, scrollSize, sizerHeight, sizerOffset,
  type ColumnRange, type ColumnSizes,
} from "./geometry";
import type { GridData } from "./grid-data";
import { DARK_COLORS, LIGHT_COLORS, type GridColors } from "./palette";
import { GridPainter, markerRects, type ColumnMarkers, type DrawContext, type Fonts, type Frame, type MarkerHover } from "./renderer";
import { bars, inTrack, onThumb, scrollForThumb, type Bar } from "./scrollbars";
import {
  afterNewData, EMPTY_SELECTION, keyDown, pressCell, pressIndex, rightClickCell, sortedRows,
  type CellPosition, type SelectionState,
} from "./selection";

export interface ForeignKey { toTable: { schema: string; table: string }; toColumn: string }
export type ForeignKeyMap = Record<string, ForeignKey[]>;

export interface CellRect { x: number; y: number; width: number; height: number }

export interface ResultGridCallbacks {
  onScrollHorizontal?(scrollLeft: number): void;
  onCellView?(cell: CellPosition): void;
  onContextMenu?(cell: CellPosition, event: MouseEvent): void;
  onCellCopy?(cell: CellPosition): void;
  onRowsCopy?(rows: number[]): void;
  /** Absent: deleting is off. */
  onRowsDelete?(rows: Set<number>): void;
  onRowView?(row: number): void;
  onChangeColumnSizes?(sizes: ColumnSizes): void;
  /** Absent: following keys is off. */
  onForeignKeyClick?(cell: CellPosition, area: CellRect, keys: ForeignKey[]): void;
  onCellPositionChange?(): void;
}

export interface ResultGridOptions {
  monospaceFamily: string;
  reserveSizeY: number;
  columnSizes: ColumnSizes;
  data: GridData;
  /** The page font's family (measured from the container when absent). */
  pageFamily?: string;
  callbacks?: ResultGridCallbacks;
}

const HIDE_SCROLLBARS_MS = 300;

/** The grid's fonts: texts in the page font, numbers and the like in the monospace font (falling back to the page font). */
export function gridFonts(monospaceFamily: string, pageFamily: string): Fonts {
  return {
    normal: `12px ${pageFamily}`,
    mono: `12px "${monospaceFamily}", ${pageFamily}`,
    noRows: `14px ${pageFamily}`,
  };
}

function isMac(): boolean {
  return typeof navigator !== "undefined" && /Mac OS X|Macintosh/.test(navigator.userAgent);
}

export class ResultGrid {
  readonly canvas: HTMLCanvasElement;
  /** The scrolling container: it takes the pointer, the keys and the focus. */
  private readonly container: HTMLDivElement;
  private readonly sizer: HTMLDivElement;
  private readonly painter: GridPainter;
  private readonly ctx: CanvasRenderingContext2D;
  private data: GridData;
  private sizes: ColumnSizes;
  private ranges: ColumnRange[] = [];
  private foreignKeys: ForeignKeyMap | undefined;
  private reverseForeignKeys: ForeignKeyMap | undefined;
  private markers: ColumnMarkers[] | undefined;
  private numberFormat: Intl.NumberFormat | undefined;
  private bytesFormat: BytesFormat = "Bytes size";
  private timestamps: TimestampColumns | undefined;
  private startNumber = 1;
  private noRowsText: string | null = null;
  private dpr = 1;
  private dark = false;
  private selection: SelectionState = EMPTY_SELECTION;
  private deletedRows: ReadonlySet<number> | undefined;
  private updatedCells: ReadonlyMap<number, unknown> | undefined;
  private hoveredMarker: MarkerHover | null = null;
  private mouseOver = false;
  private hideTimer: ReturnType<typeof setTimeout> | undefined;
  private highlight: "x" | "y" | null = null;
  private drag: { axis: "x" | "y"; grab: number; pointer: number } | null = null;
  private frameRequest = 0;
  private width = 0;
  private height = 0;
  private readonly fonts: Fonts;
  private readonly cleanups: (() => void)[] = [];
  callbacks: ResultGridCallbacks;
  /** Time the last frame's drawing took, in milliseconds (for the benchmark). */
  lastDrawMs = 0;

  /** Builds the grid inside `host`, which it fills: the canvas, and over it the scrolling container. */
  constructor(host: HTMLElement, options: ResultGridOptions) {
    this.data = options.data;
    this.sizes = options.columnSizes;
    this.reserveY = options.reserveSizeY;
    this.callbacks = options.callbacks ?? {};
    const pageFamily = options.pageFamily ?? (getComputedStyle(host).fontFamily || "sans-serif");
    this.fonts = gridFonts(options.monospaceFamily, pageFamily);
    this.canvas = document.createElement("canvas");
    this.canvas.className = "result-grid-canvas";
    this.container = document.createElement("div");
    this.container.className = "result-grid-scroller";
    this.container.tabIndex = 0;
    this.sizer = document.createElement("div");
    this.sizer.className = "result-grid-sizer";
    this.container.append(this.sizer);
    host.append(this.canvas, this.container);
    const ctx = this.canvas.getContext("2d", { alpha: false });
    if (!ctx) throw new Error("The grid needs a 2D canvas");
    this.ctx = ctx;
    this.painter = new GridPainter(ctx as DrawContext);
    this.layout();
    this.listen();
    // The monospace web font may arrive after the first frame: measure again then.
    document.fonts?.load(this.fonts.mono).then(() => { this.painter.resetMeasures(); this.requestDraw(); }, () => undefined);
  }

  private reserveY: number;
  /** Content offset at the top of the view: rows lie at 32 pixels each, whatever the sizer's height. */
  private top = 0;
  /** The container offset that `top` was last mapped to. */
  private sizerTop = 0;
  private laidHeight = -1;

  // ---- inputs -------------------------------------------------------------

  updateQuery(data: GridData): void {
    if (data === this.data) return;
    this.data = data;
    const kept = afterNewData(this.selection, this.deletedRows, data.rows.length, data.columns.length);
    this.selection = kept.state;
    this.deletedRows = kept.deleted;
    this.updateMarkers();
    this.layout();
  }
  getQuery(): GridData { return this.data; }

  updateColumnSizes(sizes: ColumnSizes): void {
    this.sizes = sizes;
    this.layout();
  }

  updateForeignKeys(keys: ForeignKeyMap | undefined): void {
    if (keys === this.foreignKeys) return;
    this.foreignKeys = keys;
    this.updateMarkers();
    this.requestDraw();
  }
  getForeignKeys(): ForeignKeyMap | undefined { return this.foreignKeys; }

  updateReverseForeignKeys(keys: ForeignKeyMap | undefined): void {
    if (keys === this.reverseForeignKeys) return;
    this.reverseForeignKeys = keys;
    this.updateMarkers();
    this.requestDraw();
  }
  getReverseForeignKeys(): ForeignKeyMap | undefined { return this.reverseForeignKeys; }

  updateStartNumber(n: number): void { if (n !== this.startNumber) { this.startNumber = n; this.requestDraw(); } }
  updateNoRowsText(text: string | null): void { if (text !== this.noRowsText) { this.noRowsText = text; this.requestDraw(); } }
  updateNumberFormat(format: Intl.NumberFormat | undefined): void { if (format !== this.numberFormat) { this.numberFormat = format; this.requestDraw(); } }
  updateBytesFormat(format: BytesFormat): void { if (format !== this.bytesFormat) { this.bytesFormat = format; this.requestDraw(); } }
  updateTimestampColumns(map: TimestampColumns | undefined): void { if (map !== this.timestamps) { this.timestamps = map; this.requestDraw(); } }
  updateDeletedRows(rows: ReadonlySet<number> | undefined): void { if (rows !== this.deletedRows) { this.deletedRows = rows; this.requestDraw(); } }
  updateUpdatedCells(cells: ReadonlyMap<number, unknown> | undefined): void { if (cells !== this.updatedCells) { this.updatedCells = cells; this.requestDraw(); } }

  getSelectedRowsSet(): Set<number> { return new Set(this.selection.selected); }
  getSelectedRowsArray(): number[] { return sortedRows(this.selection.selected); }
  getFocusedCell(): CellPosition | null { return this.selection.focused; }

  /** Clears the selection and makes `row` the last selected index (after a deletion mark changes). */
  resetSelection(lastSelected: number | null): void {
    this.selection = { ...this.selection, selected: new Set(), lastSelected };
    this.requestDraw();
  }

  /** The cell's rectangle in the container's visible area. */
  getCellPosition(cell: CellPosition): CellRect | null {
    const range = this.ranges[cell.col + 1];
    if (!range || cell.row < 0 || cell.row >= this.data.rows.length) return null;
    return { x: range.start - this.container.scrollLeft, y: cell.row * ROW_HEIGHT - this.top, width: range.width, height: ROW_HEIGHT };
  }

  getColumnContentSize(col: number): number {
    return this.painter.contentWidth(this.frameData(), col);
  }

  focus(): void { this.container.focus({ preventScroll: true }); }

  destroy(): void {
    cancelAnimationFrame(this.frameRequest);
    clearTimeout(this.hideTimer);
    for (const fn of this.cleanups) fn();
    this.container.remove();
    this.canvas.remove();
  }

  // ---- geometry and drawing -----------------------------------------------

  private updateMarkers(): void {
    if (!this.foreignKeys && !this.reverseForeignKeys) { this.markers = undefined; return; }
    this.markers = this.data.columns.map((c) => ({
      forward: Boolean(this.foreignKeys?.[c.name]?.length),
      reverse: Boolean(this.reverseForeignKeys?.[c.name]?.length),
    }));
  }

  private layout(): void {
    this.ranges = columnRanges(this.data.columns.map((c) => c.name), this.sizes);
    const size = scrollSize(this.ranges, this.data.rows.length, this.reserveY);
    this.sizer.style.width = `${size.width}px`;
    this.sizer.style.height = `${sizerHeight(size.height)}px`;
    if (size.height !== this.laidHeight) {
      this.laidHeight = size.height;
      this.top = contentOffset(this.container.scrollTop, size.height, this.container.clientHeight);
    }
    this.requestDraw();
  }

  private resize(): void {
    const width = this.container.clientWidth;
    const height = this.container.clientHeight;
    const dpr = globalThis.devicePixelRatio || 1;
    if (width === this.width && height === this.height && dpr === this.dpr) return;
    this.width = width;
    this.height = height;
    this.dpr = dpr;
    this.canvas.style.width = `${width}px`;
    this.canvas.style.height = `${height}px`;
    this.canvas.width = Math.max(1, Math.round(width * dpr));
    this.canvas.height = Math.max(1, Math.round(height * dpr));
  }

  // ---- vertical offsets ---------------------------------------------------

  private contentHeight(): number { return scrollSize(this.ranges, this.data.rows.length, this.reserveY).height; }

  /** The sizer is shorter than the content: offsets are mapped, not equal. */
  private scaled(): boolean { const h = this.contentHeight(); return sizerHeight(h) !== h; }

  /** Scrolls to a content offset (clamped to the last row's end). */
  private setTop(value: number): void {
    const content = this.contentHeight();
    const view = this.container.clientHeight;
    this.top = Math.min(Math.max(0, value), Math.max(0, content - view));
    const physical = sizerOffset(this.top, content, view);
    this.sizerTop = physical;
    this.container.scrollTop = physical;
    this.requestDraw();
  }

  /** The content offset at which the last row's bottom meets the view's bottom edge. */
  private lastRowAtBottom(view: number): number {
    return Math.max(0, this.data.rows.length * ROW_HEIGHT - view);
  }

  /**
   * After the view changed height: a view that showed the last row at its
   * bottom edge keeps it there; any other keeps its content offset, within
   * what the new height allows.
   */
  private keepEndAfterResize(oldView: number): void {
    const rowsEnd = this.data.rows.length * ROW_HEIGHT;
    const atLastRow = rowsEnd > oldView && Math.abs(this.top + oldView - rowsEnd) < 1;
    if (atLastRow) this.setTop(this.lastRowAtBottom(this.container.clientHeight));
    else if (this.scaled()) this.setTop(this.top);
  }

  /** After a scroll event: the content offset for where the container now is. */
  private followScroll(): void {
    const c = this.container;
    const content = this.contentHeight();
    if (sizerHeight(content) === content) { this.top = c.scrollTop; return; }
    // The position this grid set itself keeps its exact content offset; any
    // other (the browser's own scrolling) maps proportionally.
    if (Math.abs(c.scrollTop - this.sizerTop) < 1) return;
    this.sizerTop = c.scrollTop;
    this.top = contentOffset(c.scrollTop, content, c.clientHeight);
  }

  requestDraw(): void {
    if (this.frameRequest) return;
    this.frameRequest = requestAnimationFrame(() => {
      this.frameRequest = 0;
      this.draw();
    });
  }

  private frameData(): Frame {
    const size = scrollSize(this.ranges, this.data.rows.length, this.reserveY);
    return {
      width: this.width,
      height: this.height,
      scrollLeft: this.container.scrollLeft,
      scrollTop: this.top,
      scrollWidth: size.width,
      scrollHeight: size.height,
      data: this.data,
      ranges: this.ranges,
      colors: this.colors(),
      fonts: this.fonts,
      startNumber: this.startNumber,
      noRowsText: this.noRowsText,
      numberFormat: this.numberFormat,
      bytesFormat: this.bytesFormat,
      timestamps: this.timestamps,
      focused: this.selection.focused,
      selected: this.selection.selected,
      deletedRows: this.deletedRows,
      updatedCells: this.updatedCells,
      markers: this.markers,
      hoveredMarker: this.hoveredMarker,
      showScrollbars: this.mouseOver || this.drag !== null,
      highlightX: this.highlight === "x" || this.drag?.axis === "x",
      highlightY: this.highlight === "y" || this.drag?.axis === "y",
    };
  }

  private colors(): GridColors { return this.dark ? DARK_COLORS : LIGHT_COLORS; }

  /** Draws now (normally through requestDraw). */
  draw(): void {
    const started = performance.now();
    this.resize();
    if (this.width === 0 || this.height === 0) return;
    this.painter.paint(this.frameData(), this.dpr);
    this.lastDrawMs = performance.now() - started;
  }

  // ---- events -------------------------------------------------------------

  private on<K extends keyof HTMLElementEventMap>(target: HTMLElement, type: K, fn: (e: HTMLElementEventMap[K]) => void, options?: AddEventListenerOptions): void {
    target.addEventListener(type, fn as EventListener, options);
    this.cleanups.push(() => target.removeEventListener(type, fn as EventListener, options));
  }

  private listen(): void {
    const c = this.container;
    // A grid in a hidden tab has no box, and the browser forgets its scroll
    // offsets; the last offsets seen while shown are put back when it shows again.
    let kept = { left: 0, top: 0 };
    let shown = c.clientHeight > 0;
    this.on(c, "scroll", () => {
      if (c.clientHeight > 0) {
        this.followScroll();
        kept = { left: c.scrollLeft, top: this.top };
      }
      this.requestDraw();
      this.callbacks.onScrollHorizontal?.(c.scrollLeft);
      this.callbacks.onCellPositionChange?.();
    }, { passive: true });
    // The observer runs before the browser clamps the scroll offset to the new
    // size, so the offset it sees is still the one the user was looking at.
    let viewHeight = c.clientHeight;
    const observer = new ResizeObserver(() => {
      const nowShown = c.clientHeight > 0;
      if (nowShown && !shown) {
        c.scrollLeft = kept.left;
        this.setTop(kept.top);
      } else if (nowShown && c.clientHeight !== viewHeight) this.keepEndAfterResize(viewHeight);
      if (nowShown) viewHeight = c.clientHeight;
      shown = nowShown;
      this.requestDraw();
      this.callbacks.onCellPositionChange?.();
    });
    observer.observe(c);
    this.cleanups.push(() => observer.disconnect());
    this.followMedia(() => `(resolution: ${globalThis.devicePixelRatio || 1}dppx)`, () => this.requestDraw(), true);
    this.followMedia(() => "(prefers-color-scheme: dark)", (matches) => { this.dark = matches; this.requestDraw(); }, false);
    this.on(c, "pointerdown", (e) => this.pointerDown(e));
    this.on(c, "pointermove", (e) => this.pointerMove(e));
    this.on(c, "pointerup", (e) => this.pointerUp(e));
    this.on(c, "pointerenter", () => { clearTimeout(this.hideTimer); this.mouseOver = true; this.requestDraw(); });
    this.on(c, "pointerleave", () => {
      this.hoveredMarker = null;
      this.highlight = null;
      clearTimeout(this.hideTimer);
      this.hideTimer = setTimeout(() => { this.mouseOver = false; this.requestDraw(); }, HIDE_SCROLLBARS_MS);
      this.requestDraw();
    });
    this.on(c, "dblclick", (e) => {
      const hit = this.hit(e);
      if (hit?.kind === "cell") this.callbacks.onCellView?.(hit.cell);
    });
    this.on(c, "contextmenu", (e) => {
      e.preventDefault(); // the page's own menu never opens
      const hit = this.hit(e);
      if (hit?.kind !== "cell") return;
      this.selection = rightClickCell(this.selection, hit.cell);
      this.requestDraw();
      this.callbacks.onContextMenu?.(hit.cell, e);
    });
    this.on(c, "keydown", (e) => this.keyDown(e));
    // On a mapped sizer the browser's wheel step would be multiplied: the
    // grid moves by the wheel's own distance in content pixels instead.
    this.on(c, "wheel", (e) => {
      if (e.ctrlKey || !this.scaled()) return;
      const unit = e.deltaMode === 1 ? ROW_HEIGHT : e.deltaMode === 2 ? this.height : 1;
      const dx = e.deltaX || (e.shiftKey ? e.deltaY : 0);
      const dy = e.shiftKey && !e.deltaX ? 0 : e.deltaY;
      e.preventDefault();
      if (dy) this.setTop(this.top + dy * unit);
      if (dx) c.scrollLeft += dx * unit;
    }, { passive: false });
  }

  /** Follows a media query; for the pixel ratio the query itself changes after each change. */
  private followMedia(query: () => string, changed: (matches: boolean) => void, requery: boolean): void {
    if (typeof matchMedia !== "function") return;
    let list = matchMedia(query());
    const handler = (e: MediaQueryListEvent) => {
      changed(e.matches);
      if (requery) {
        list.removeEventListener("change", handler);
        list = matchMedia(query());
        list.addEventListener("change", handler);
      }
    };
    list.addEventListener("change", handler);
    if (!requery) changed(list.matches);
    this.cleanups.push(() => list.removeEventListener("change", handler));
  }

  private point(e: MouseEvent): { x: number; y: number } {
    const rect = this.container.getBoundingClientRect();
    return { x: e.clientX - rect.left - this.container.clientLeft, y: e.clientY - rect.top - this.container.clientTop };
  }

  private currentBars(): { x: Bar | null; y: Bar | null } {
    const size = scrollSize(this.ranges, this.data.rows.length, this.reserveY);
    return bars({ width: this.width, height: this.height, scrollWidth: size.width, scrollHeight: size.height, scrollLeft: this.container.scrollLeft, scrollTop: this.top });
  }

  private hit(e: MouseEvent):
    | { kind: "bar"; bar: Bar }
    | { kind: "index"; row: number }
    | { kind: "marker"; cell: CellPosition; rect: CellRect; direction: number }
    | { kind: "cell"; cell: CellPosition }
    | null {
    const p = this.point(e);
    if (this.mouseOver) {
      const b = this.currentBars();
      for (const bar of [b.y, b.x]) if (bar && inTrack(bar, p.x, p.y)) return { kind: "bar", bar };
    }
    const cx = p.x + this.container.scrollLeft;
    const cy = p.y + this.top;
    const row = Math.floor(cy / ROW_HEIGHT);
    if (row < 0 || row >= this.data.rows.length) return null;
    const index = columnAt(this.ranges, cx);
    if (index < 0) return null;
    if (index === 0) return { kind: "index", row };
    const col = index - 1;
    for (const m of markerRects(this.ranges[index]!, row, this.markers?.[col])) {
      if (cx >= m.x && cx <= m.x + m.w && cy >= m.y && cy <= m.y + m.h) {
        return { kind: "marker", cell: { row, col }, rect: { x: m.x - this.container.scrollLeft, y: m.y - this.top, width: m.w, height: m.h }, direction: m.direction };
      }
    }
    return { kind: "cell", cell: { row, col } };
  }

  private pointerDown(e: PointerEvent): void {
    if (e.button !== 0) return;
    const hit = this.hit(e);
    if (!hit) return;
    if (hit.kind === "bar") {
      e.preventDefault();
      const p = this.point(e);
      const along = hit.bar.axis === "y" ? p.y : p.x;
      let bar = hit.bar;
      if (!onThumb(bar, p.x, p.y)) {
        // Centre the thumb under the pointer first, then drag from there.
        const target = scrollForThumb(bar, along - bar.thumbLength / 2);
        this.scrollAxis(bar.axis, target);
        bar = (bar.axis === "y" ? this.currentBars().y : this.currentBars().x) ?? bar;
      }
      this.drag = { axis: bar.axis, grab: along - bar.thumbStart, pointer: e.pointerId };
      this.container.setPointerCapture(e.pointerId);
      this.requestDraw();
      return;
    }
    if (hit.kind === "marker") {
      if (!this.callbacks.onForeignKeyClick) return this.pressData(e, hit.cell);
      const name = this.data.columns[hit.cell.col]!.name;
      const keys = (hit.direction === 0 ? this.foreignKeys : this.reverseForeignKeys)?.[name] ?? [];
      this.selection = { ...this.selection, focused: hit.cell };
      this.requestDraw();
      this.callbacks.onForeignKeyClick(hit.cell, hit.rect, keys);
      return;
    }
    if (hit.kind === "index") {
      this.selection = pressIndex(this.selection, hit.row);
      this.requestDraw();
      this.callbacks.onRowView?.(hit.row);
      return;
    }
    this.pressData(e, hit.cell);
  }

  private pressData(e: PointerEvent, cell: CellPosition): void {
    const ctrl = isMac() ? e.metaKey : e.ctrlKey;
    this.selection = pressCell(this.selection, cell, { shift: e.shiftKey, ctrl });
    this.requestDraw();
    this.callbacks.onCellPositionChange?.();
  }

  private scrollAxis(axis: "x" | "y", value: number): void {
    if (axis === "y") this.setTop(value);
    else this.container.scrollLeft = value;
  }

  private pointerMove(e: PointerEvent): void {
    const p = this.point(e);
    if (this.drag) {
      const bar = this.drag.axis === "y" ? this.currentBars().y : this.currentBars().x;
      if (bar) this.scrollAxis(bar.axis, scrollForThumb(bar, (bar.axis === "y" ? p.y : p.x) - this.drag.grab));
      return;
    }
    let highlight: "x" | "y" | null = null;
    const b = this.currentBars();
    if (b.y && inTrack(b.y, p.x, p.y)) highlight = "y";
    else if (b.x && inTrack(b.x, p.x, p.y)) highlight = "x";
    const hit = highlight ? null : this.hit(e);
    const marker = hit?.kind === "marker" ? { row: hit.cell.row, col: hit.cell.col, direction: hit.direction } : null;
    const sameMarker = marker === this.hoveredMarker || (marker && this.hoveredMarker && marker.row === this.hoveredMarker.row && marker.col === this.hoveredMarker.col && marker.direction === this.hoveredMarker.direction);
    if (highlight !== this.highlight || !sameMarker || !this.mouseOver) {
      this.highlight = highlight;
      this.hoveredMarker = marker;
      this.mouseOver = true;
      this.requestDraw();
    }
  }

  private pointerUp(e: PointerEvent): void {
    if (this.drag && this.drag.pointer === e.pointerId) {
      this.container.releasePointerCapture(e.pointerId);
      this.drag = null;
      this.requestDraw();
    }
  }

  private keyDown(e: KeyboardEvent): void {
    const ctrl = isMac() ? e.metaKey : e.ctrlKey;
    if (this.scrollKey(e)) return;
    const result = keyDown(
      this.selection,
      { key: e.key, shift: e.shiftKey, ctrl },
      { rows: this.data.rows.length, cols: this.data.columns.length },
      Boolean(this.callbacks.onRowsDelete),
    );
    if (!result) return;
    e.preventDefault();
    this.selection = result.state;
    const focused = this.selection.focused;
    const effect = result.effect;
    switch (effect.kind) {
      case "copyCell": if (focused) this.callbacks.onCellCopy?.(focused); break;
      case "copyRows": this.callbacks.onRowsCopy?.(this.getSelectedRowsArray()); break;
      case "fitColumn": if (focused) this.resizeColumn(focused.col, this.getColumnContentSize(focused.col)); break;
      case "minColumn": if (focused) this.resizeColumn(focused.col, DATA_MIN_WIDTH); break;
      case "deleteRows": this.callbacks.onRowsDelete?.(this.getSelectedRowsSet()); break;
      case "viewCell": if (focused) this.callbacks.onCellView?.(focused); break;
      case "viewRow": if (focused) this.callbacks.onRowView?.(focused.row); break;
      case "scrollToEnd": this.setTop(Number.MAX_SAFE_INTEGER); break;
      case "scrollFullLeft": this.container.scrollLeft = 0; break;
      case "scrollFullRight": this.container.scrollLeft = this.container.scrollWidth; break;
      case "reveal": if (focused) this.reveal(focused, effect.smooth); break;
      case "none": break;
    }
    this.requestDraw();
    this.callbacks.onCellPositionChange?.();
  }

  /**
   * Home and End (with or without Ctrl) go to the first row and to the last
   * row at the bottom edge, at any pane size (the browser's End would go past
   * the last row into the reserve, which fills a short pane). Page Up/Down
   * move by content pixels on a mapped sizer (the browser would move by sizer
   * pixels).
   */
  private scrollKey(e: KeyboardEvent): boolean {
    const page = Math.max(ROW_HEIGHT, this.height - ROW_HEIGHT);
    const scaled = this.scaled();
    const to = e.key === "Home" ? 0 : e.key === "End" ? this.lastRowAtBottom(this.container.clientHeight)
      : scaled && e.key === "PageDown" ? this.top + page : scaled && e.key === "PageUp" ? this.top - page : null;
    if (to === null) return false;
    e.preventDefault();
    this.setTop(to);
    this.requestDraw();
    return true;
  }

  private reveal(cell: CellPosition, smooth: boolean): void {
    const range = this.ranges[cell.col + 1];
    if (!range) return;
    const c = this.container;
    const to = scrollIntoView({ row: cell.row, range }, { scrollLeft: c.scrollLeft, scrollTop: this.top, width: this.width, height: this.height });
    if (to.left === c.scrollLeft && to.top === this.top) return;
    if (!this.scaled()) { c.scrollTo({ left: to.left, top: to.top, behavior: smooth ? "smooth" : "instant" }); return; }
    c.scrollLeft = to.left;
    this.setTop(to.top);
  }

  private resizeColumn(col: number, width: number): void {
    const name = this.data.columns[col]?.name;
    if (name === undefined) return;
    const sizes = { ...this.sizes, changed: { ...this.sizes.changed, [name]: width } };
    this.updateColumnSizes(sizes);
    this.callbacks.onChangeColumnSizes?.(sizes);
  }
}
