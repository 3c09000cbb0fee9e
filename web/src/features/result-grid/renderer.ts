// Draws one frame of the grid: only the visible rows and columns, in a fixed
// order (background and lines, row backgrounds, cells, selection and deletion
// outlines, the focused cell, the no-rows text, the scroll bars).
import type { BytesFormat } from "../../shared/settings/local-storage";
import type { TimestampColumns } from "../column-transforms/rules";
import { CellLooks } from "./cell-looks";
import type { GridData } from "./grid-data";
import { ROW_HEIGHT, visibleColumns, visibleRows, type ColumnRange } from "./geometry";
import type { GridColors } from "./palette";
import { bars, THUMB, TRACK, type ScrollView } from "./scrollbars";
import { runs, type CellPosition } from "./selection";
import { bytesText, drawnValue, fitText, type FontKind } from "./values";

/** The part of the 2D context the grid uses (a recording wrapper stands in for it in tests). */
export type DrawContext = Pick<
  CanvasRenderingContext2D,
  | "fillRect" | "fillText" | "measureText" | "beginPath" | "moveTo" | "lineTo" | "stroke" | "fill" | "roundRect"
  | "setTransform" | "save" | "restore" | "clearRect"
  | "font" | "fillStyle" | "strokeStyle" | "lineWidth" | "lineCap" | "textBaseline" | "textAlign"
>;

export enum ForeignKeyDirection { Forward = 0, Reverse = 1 }
export interface MarkerHover { row: number; col: number; direction: ForeignKeyDirection }
/** Per data column: whether it has outgoing (forward) and incoming (reverse) keys. */
export interface ColumnMarkers { forward: boolean; reverse: boolean }

export const MARKER = { width: 30, height: 18, right: 2, icon: 8 } as const;

export interface Fonts { normal: string; mono: string; noRows: string }

export interface Frame {
  width: number;
  height: number;
  scrollLeft: number;
  scrollTop: number;
  scrollWidth: number;
  scrollHeight: number;
  data: GridData;
  ranges: ColumnRange[];
  colors: GridColors;
  fonts: Fonts;
  startNumber: number;
  noRowsText: string | null;
  numberFormat: Intl.NumberFormat | undefined;
  bytesFormat: BytesFormat;
  timestamps: TimestampColumns | undefined;
  focused: CellPosition | null;
  selected: ReadonlySet<number>;
  deletedRows: ReadonlySet<number> | undefined;
  updatedCells: ReadonlyMap<number, unknown> | undefined;
  markers: ColumnMarkers[] | undefined;
  hoveredMarker: MarkerHover | null;
  showScrollbars: boolean;
  highlightX: boolean;
  highlightY: boolean;
}

/** Room for text in a cell: the width less 16, or less the markers' room. */
export function textRoom(width: number, markers: ColumnMarkers | undefined): number {
  const count = markerCount(markers);
  return count ? width - (8 + 2 + MARKER.width * count + 2) : width - 16;
}

export function markerCount(m: ColumnMarkers | undefined): number {
  return m ? Number(m.forward) + Number(m.reverse) : 0;
}

/** The markers' rectangles in a cell (content coordinates), reverse left of forward. */
export function markerRects(range: ColumnRange, row: number, m: ColumnMarkers | undefined): { direction: ForeignKeyDirection; x: number; y: number; w: number; h: number }[] {
  if (!m) return [];
  const out: { direction: ForeignKeyDirection; x: number; y: number; w: number; h: number }[] = [];
  const y = row * ROW_HEIGHT + (ROW_HEIGHT - MARKER.height) / 2;
  let right = range.end - MARKER.right;
  if (m.forward) {
    out.push({ direction: ForeignKeyDirection.Forward, x: right - MARKER.width, y, w: MARKER.width, h: MARKER.height });
    right -= MARKER.width;
  }
  if (m.reverse) out.push({ direction: ForeignKeyDirection.Reverse, x: right - MARKER.width, y, w: MARKER.width, h: MARKER.height });
  return out;
}

/** Text of a pending edit value in the changed-cell style. */
export function pendingText(value: unknown, bytesFormat: BytesFormat): string {
  if (value === null) return "NULL";
  if (value instanceof Uint8Array) return bytesText(value, bytesFormat);
  if (value && typeof value === "object" && typeof (value as { value?: unknown }).value === "string") {
    const text = (value as { value: string }).value;
    return text === "" ? "EMPTY" : text;
  }
  return "DEFAULT";
}

const ASCII = /^[\x20-\x7e]*$/;

export class GridPainter {
  private widths = new Map<string, Map<string, number>>();
  private monoAdvance = new Map<string, number | null>();
  private readonly looks = new CellLooks();

  constructor(private readonly ctx: DrawContext) {}

  /** Text width in a font; a monospace font's widths are its advance times the length. */
  measure(text: string, font: string): number {
    const advance = this.advanceOf(font);
    const ascii = ASCII.test(text);
    if (advance !== null && ascii) return advance * text.length;
    let cache = this.widths.get(font);
    if (!cache) this.widths.set(font, (cache = new Map()));
    let width = cache.get(text);
    if (width === undefined) {
      this.ctx.font = font;
      width = this.ctx.measureText(text).width;
      if (cache.size > 5000) cache.clear();
      cache.set(text, width);
    }
    return width;
  }

  /** A font whose ASCII letters all advance alike is measured by arithmetic. */
  private advanceOf(font: string): number | null {
    let advance = this.monoAdvance.get(font);
    if (advance === undefined) {
      this.ctx.font = font;
      const narrow = this.ctx.measureText("iiiiiiiiii").width;
      const wide = this.ctx.measureText("MMMMMMMMMM").width;
      advance = narrow > 0 && Math.abs(narrow - wide) < 0.01 ? narrow / 10 : null;
      this.monoAdvance.set(font, advance);
    }
    return advance;
  }

  /** Forgets measured widths (after the web font has loaded). */
  resetMeasures(): void {
    this.widths.clear();
    this.monoAdvance.clear();
    this.looks.clear();
  }

  paint(f: Frame, dpr: number): void {
    const ctx = this.ctx;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.textBaseline = "middle";
    ctx.textAlign = "left";
    ctx.lineWidth = 1;
    const { width: W, height: H, scrollLeft: sx, scrollTop: sy, ranges, colors } = f;
    const rowCount = f.data.rows.length;
    const [r0, r1] = visibleRows(sy, H, rowCount);
    const [c0, c1] = visibleColumns(ranges, sx, W);
    const dataLeft = (ranges[1]?.start ?? ranges[0]?.end ?? 0) - sx;
    const dataRight = (ranges[ranges.length - 1]?.end ?? 0) - sx;
    const rowsBottom = Math.min(H, r1 * ROW_HEIGHT - sy);

    // 1. background and vertical lines
    ctx.fillStyle = colors.background;
    ctx.fillRect(0, 0, W, H);
    ctx.strokeStyle = colors.border;
    ctx.beginPath();
    for (let c = c0; c < c1; c++) {
      const x = Math.round(ranges[c]!.end - sx) - 0.5;
      ctx.moveTo(x, 0);
      ctx.lineTo(x, rowsBottom);
    }
    ctx.stroke();

    // 2. row lines and row backgrounds
    ctx.beginPath();
    for (let r = r0; r < r1; r++) {
      const y = (r + 1) * ROW_HEIGHT - sy;
      if (y === 0 || y === H) continue;
      ctx.moveTo(0, Math.round(y) - 0.5);
      ctx.lineTo(Math.min(W, dataRight), Math.round(y) - 0.5);
    }
    ctx.stroke();
    const single = f.selected.size === 1;
    for (let r = r0; r < r1; r++) {
      const y = r * ROW_HEIGHT - sy;
      if (f.deletedRows?.has(r)) {
        ctx.fillStyle = colors.deletedRowBackground;
        ctx.fillRect(dataLeft, y, dataRight - dataLeft, ROW_HEIGHT);
      }
      if (f.selected.has(r)) {
        ctx.fillStyle = single ? colors.selectedSingleRow : colors.selectedMultipleRow;
        ctx.fillRect(-sx, y, dataRight + sx, ROW_HEIGHT);
      }
    }

    // 3. cells
    this.paintCells(f, r0, r1, c0, c1);

    // 4. runs of selected rows, runs of deleted rows
    if (f.selected.size > 1) this.outlineRuns(f, f.selected, colors.focusedCell, r0, r1, dataLeft, dataRight);
    if (f.deletedRows?.size) this.outlineRuns(f, f.deletedRows, colors.deletedRowBorder, r0, r1, dataLeft, dataRight);

    // 5. the focused cell
    if (f.focused && f.focused.row >= r0 && f.focused.row < r1) {
      const range = ranges[f.focused.col + 1];
      if (range) this.outline(range.start - sx, f.focused.row * ROW_HEIGHT - sy, range.width, ROW_HEIGHT, colors.focusedCell, W, H);
    }

    // 6. no rows
    if (rowCount === 0 && f.noRowsText) {
      ctx.font = f.fonts.noRows;
      ctx.fillStyle = colors.foreignKeyIcon;
      ctx.textAlign = "center";
      ctx.fillText(f.noRowsText, W / 2, H / 2);
      ctx.textAlign = "left";
    }

    // 7. scroll bars
    if (f.showScrollbars) this.paintScrollbars(f);
  }

  private paintCells(f: Frame, r0: number, r1: number, c0: number, c1: number): void {
    const ctx = this.ctx;
    const { scrollLeft: sx, scrollTop: sy, ranges, colors, data } = f;
    const cols = data.columns.length;
    let font = "";
    let fill = "";
    const setFont = (next: string) => { if (next !== font) ctx.font = font = next; };
    const setFill = (next: string) => { if (next !== fill) ctx.fillStyle = fill = next; };
    const looks = this.looks;
    looks.begin([data, f.numberFormat, f.bytesFormat, f.timestamps, f.fonts]);
    for (let c = c0; c < c1; c++) {
      const range = ranges[c]!;
      const x = range.start - sx;
      if (c === 0) {
        setFont(f.fonts.mono);
        setFill(colors.index);
        for (let r = r0; r < r1; r++) ctx.fillText(String(r + f.startNumber), x + 8, r * ROW_HEIGHT - sy + ROW_HEIGHT / 2);
        continue;
      }
      const col = c - 1;
      const column = data.columns[col]!;
      const markers = f.markers?.[col];
      const room = textRoom(range.width, markers);
      const valueCtx = { datatype: column.datatype, timestamp: f.timestamps?.get(col), numberFormat: f.numberFormat, bytesFormat: f.bytesFormat };
      for (let r = r0; r < r1; r++) {
        const y = r * ROW_HEIGHT - sy;
        const key = r * cols + col;
        const pending = f.updatedCells?.size ? f.updatedCells.get(key) : undefined;
        let text: string | null;
        if (pending !== undefined) {
          ctx.fillStyle = fill = colors.updatedCellBackground;
          ctx.fillRect(x, y, range.width, ROW_HEIGHT);
          this.outline(x, y, range.width, ROW_HEIGHT, colors.updatedCellBorder, f.width, f.height);
          setFill(colors.updatedCellBorder);
          setFont(f.fonts.normal);
          text = this.fitted(pendingText(pending, f.bytesFormat), room, f.fonts.normal);
        } else {
          let look = looks.get(key, room);
          if (look === undefined) {
            const drawn = drawnValue(data.rows.cell(r, col), valueCtx);
            const fontName = fontOf(f.fonts, drawn.font);
            look = { text: this.fitted(drawn.text, room, fontName), font: fontName, color: drawn.color, room };
            looks.set(key, look);
          }
          setFill(colors[look.color]);
          setFont(look.font);
          text = look.text;
        }
        if (text !== null) ctx.fillText(text, x + 8, y + ROW_HEIGHT / 2);
        if (markers) {
          this.paintMarkers(f, range, r, markers);
          font = "";
          fill = "";
        }
      }
    }
    looks.end();
  }

  /** The text cut to the room, or null when nothing is drawn (an empty text cut to nothing). */
  private fitted(text: string, room: number, font: string): string | null {
    // No ASCII glyph at 12 px is 12 px wide: such a text fits without measuring.
    const fitted = text.length * 12 <= room && ASCII.test(text) ? text : fitText(text, room, (s) => this.measure(s, font));
    return fitted !== "…" || text.length > 0 ? fitted : null;
  }

  private paintMarkers(f: Frame, range: ColumnRange, row: number, m: ColumnMarkers): void {
    const ctx = this.ctx;
    const col = f.ranges.indexOf(range) - 1;
    for (const rect of markerRects(range, row, m)) {
      const x = rect.x - f.scrollLeft;
      const y = rect.y - f.scrollTop;
      const hovered = f.hoveredMarker && f.hoveredMarker.row === row && f.hoveredMarker.col === col && f.hoveredMarker.direction === rect.direction;
      if (hovered) {
        ctx.fillStyle = f.colors.foreignKey;
        ctx.beginPath();
        ctx.roundRect(x, y, rect.w, rect.h, 4);
        ctx.fill();
      }
      // An arrow in an 8-pixel square: forward points up-right, reverse down-left.
      const cx = x + rect.w / 2;
      const cy = y + rect.h / 2;
      const h = MARKER.icon / 2;
      ctx.strokeStyle = f.colors.foreignKeyIcon;
      ctx.lineWidth = 1.2;
      ctx.lineCap = "round";
      ctx.beginPath();
      if (rect.direction === ForeignKeyDirection.Forward) {
        ctx.moveTo(cx - h, cy + h); ctx.lineTo(cx + h, cy - h);
        ctx.moveTo(cx - h / 2, cy - h); ctx.lineTo(cx + h, cy - h); ctx.lineTo(cx + h, cy + h / 2);
      } else {
        ctx.moveTo(cx + h, cy - h); ctx.lineTo(cx - h, cy + h);
        ctx.moveTo(cx + h / 2, cy + h); ctx.lineTo(cx - h, cy + h); ctx.lineTo(cx - h, cy - h / 2);
      }
      ctx.stroke();
      ctx.lineWidth = 1;
      ctx.lineCap = "butt";
    }
  }

  private outlineRuns(f: Frame, rows: ReadonlySet<number>, color: string, r0: number, r1: number, left: number, right: number): void {
    for (const [first, last] of runs(rows)) {
      if (last < r0 || first >= r1) continue;
      const top = first * ROW_HEIGHT - f.scrollTop;
      this.outline(left, top, right - left, (last - first + 1) * ROW_HEIGHT, color, f.width, f.height);
    }
  }

  /** A 1-pixel rounded outline inside the rectangle, kept half a pixel inside the canvas. */
  private outline(x: number, y: number, w: number, h: number, color: string, W: number, H: number): void {
    const ctx = this.ctx;
    let left = Math.round(x) + 0.5;
    let top = Math.round(y) + 0.5;
    let right = Math.round(x + w) - 0.5;
    let bottom = Math.round(y + h) - 0.5;
    left = Math.max(left, 0.5);
    top = Math.max(top, 0.5);
    right = Math.min(right, W - 0.5);
    bottom = Math.min(bottom, H - 0.5);
    if (right <= left || bottom <= top) return;
    ctx.strokeStyle = color;
    ctx.beginPath();
    ctx.roundRect(left, top, right - left, bottom - top, 4);
    ctx.stroke();
  }

  private paintScrollbars(f: Frame): void {
    const ctx = this.ctx;
    const view: ScrollView = { width: f.width, height: f.height, scrollWidth: f.scrollWidth, scrollHeight: f.scrollHeight, scrollLeft: f.scrollLeft, scrollTop: f.scrollTop };
    const { x: bx, y: by } = bars(view);
    for (const bar of [by, bx]) {
      if (!bar) continue;
      ctx.fillStyle = f.colors.background;
      ctx.fillRect(bar.x, bar.y, bar.w, bar.h);
      ctx.strokeStyle = f.colors.border;
      ctx.beginPath();
      if (bar.axis === "y") { ctx.moveTo(bar.x + 0.5, bar.y); ctx.lineTo(bar.x + 0.5, bar.y + bar.h); }
      else { ctx.moveTo(bar.x, bar.y + 0.5); ctx.lineTo(bar.x + bar.w, bar.y + 0.5); }
      ctx.stroke();
      const highlighted = bar.axis === "y" ? f.highlightY : f.highlightX;
      ctx.fillStyle = highlighted ? f.colors.scrollbarHighlight : f.colors.scrollbar;
      ctx.beginPath();
      const offset = (TRACK - THUMB) / 2;
      if (bar.axis === "y") ctx.roundRect(bar.x + offset, bar.y + bar.thumbStart, THUMB, bar.thumbLength, THUMB / 2);
      else ctx.roundRect(bar.x + bar.thumbStart, bar.y + offset, bar.thumbLength, THUMB, THUMB / 2);
      ctx.fill();
    }
  }

  /** The widest drawn text of a column's cells (for fitting the column), rounded up. */
  contentWidth(f: Pick<Frame, "data" | "fonts" | "numberFormat" | "bytesFormat" | "timestamps" | "markers">, col: number): number {
    const column = f.data.columns[col];
    if (!column) return 0;
    const markers = f.markers?.[col];
    const count = markerCount(markers);
    const markerRoom = count ? 8 + 2 + MARKER.width * count + 2 : 16;
    let widest = Math.max(0, 80 - markerRoom);
    const valueCtx = { datatype: column.datatype, timestamp: f.timestamps?.get(col), numberFormat: f.numberFormat, bytesFormat: f.bytesFormat };
    // 14 px is wider than any 12-pixel glyph: texts that cannot beat the widest are not measured.
    for (let r = 0; r < f.data.rows.length; r++) {
      const drawn = drawnValue(f.data.rows.cell(r, col), valueCtx);
      const text = drawn.text.length > 128 ? `${drawn.text.slice(0, 128)}…` : drawn.text;
      if (text.length * 14 <= widest) continue;
      widest = Math.max(widest, this.measure(text, fontOf(f.fonts, drawn.font)));
    }
    return Math.ceil(widest) + markerRoom;
  }
}

export function fontOf(fonts: Fonts, kind: FontKind): string {
  return kind === "mono" ? fonts.mono : fonts.normal;
}
