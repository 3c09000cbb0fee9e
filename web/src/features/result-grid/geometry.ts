// Where rows and columns lie. Every row is 32 pixels high; columns are laid
// out left to right with the index column first.
export const ROW_HEIGHT = 32;
export const EXTRA_WIDTH = 120;
export const INDEX_COLUMN = { name: "#", defaultWidth: 56, minWidth: 56 } as const;
export const DATA_MIN_WIDTH = 80;
export const DATA_DEFAULT_WIDTH = 140;

/** Widths the user changed (by column name, "#" for the index column) and the defaults, index column first. */
export interface ColumnSizes {
  changed: Record<string, number>;
  defaultWidth: number[];
}

export interface ColumnRange { start: number; end: number; width: number }

/** The ranges of the index column and each data column, left to right. */
export function columnRanges(names: readonly string[], sizes: ColumnSizes): ColumnRange[] {
  const ranges: ColumnRange[] = [];
  let x = 0;
  const all = [INDEX_COLUMN.name, ...names];
  all.forEach((name, i) => {
    const changed = Object.hasOwn(sizes.changed, name) ? sizes.changed[name] : undefined;
    const width = changed ?? sizes.defaultWidth[i] ?? (i === 0 ? INDEX_COLUMN.defaultWidth : DATA_DEFAULT_WIDTH);
    ranges.push({ start: x, end: x + width, width });
    x += width;
  });
  return ranges;
}

export function scrollSize(ranges: readonly ColumnRange[], rowCount: number, reserveY: number): { width: number; height: number } {
  const total = ranges.length ? ranges[ranges.length - 1]!.end : 0;
  return { width: total + EXTRA_WIDTH, height: ROW_HEIGHT * rowCount + reserveY };
}

/** Rows [first, last) that touch the view. */
export function visibleRows(scrollTop: number, height: number, rowCount: number): [number, number] {
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT));
  const last = Math.min(Math.ceil((scrollTop + height) / ROW_HEIGHT), rowCount);
  return [Math.min(first, last), last];
}

/** Range indices [first, last) (0 is the index column) that touch the view. */
export function visibleColumns(ranges: readonly ColumnRange[], scrollLeft: number, width: number): [number, number] {
  let first = ranges.findIndex((r) => r.end > scrollLeft);
  if (first < 0) return [ranges.length, ranges.length];
  let last = first;
  const right = scrollLeft + width;
  while (last < ranges.length && ranges[last]!.start < right) last++;
  return [first, last];
}

/** The range index under a content x position, or -1. Binary search: ranges are sorted. */
export function columnAt(ranges: readonly ColumnRange[], x: number): number {
  let lo = 0;
  let hi = ranges.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const r = ranges[mid]!;
    if (x < r.start) hi = mid - 1;
    else if (x >= r.end) lo = mid + 1;
    else return mid;
  }
  return -1;
}

/** A data column's default: its name at 14 px plus its datatype at 12 px, with room for the key icon. */
export function defaultDataWidth(measured: number | null, primaryKey: boolean): number {
  if (measured === null) return DATA_DEFAULT_WIDTH;
  return Math.max(DATA_DEFAULT_WIDTH, Math.ceil(measured) + 24 + (primaryKey ? 24 : 0));
}

/**
 * The index column's default: 56, or wider when the largest row number it
 * shows (drawn 8 pixels from the left, with as much room on the right) would
 * not fit.
 */
export function defaultIndexWidth(measuredLargest: number | null): number {
  if (measuredLargest === null) return INDEX_COLUMN.defaultWidth;
  return Math.max(INDEX_COLUMN.defaultWidth, Math.ceil(measuredLargest + 16));
}

/** Reads "ResizeView-{id}" from session storage; an unreadable value counts as empty. */
export function readChangedSizes(id: string | undefined): Record<string, number> {
  if (!id) return {};
  try {
    const text = globalThis.sessionStorage?.getItem(`ResizeView-${id}`);
    if (!text) return {};
    const value: unknown = JSON.parse(text);
    if (!value || typeof value !== "object" || Array.isArray(value)) return {};
    const out: Record<string, number> = {};
    for (const [k, v] of Object.entries(value)) if (typeof v === "number" && Number.isFinite(v)) out[k] = v;
    return out;
  } catch {
    return {};
  }
}

export function writeChangedSizes(id: string | undefined, changed: Record<string, number>): void {
  if (!id) return;
  try {
    globalThis.sessionStorage?.setItem(`ResizeView-${id}`, JSON.stringify(changed));
  } catch {
    // A full storage keeps the widths for this grid only.
  }
}

/**
 * Scroll position that brings a cell into view: horizontally only as far as
 * needed (a column wider than the view aligns to its left edge), vertically so
 * the row is fully visible.
 */
export function scrollIntoView(
  cell: { row: number; range: ColumnRange },
  view: { scrollLeft: number; scrollTop: number; width: number; height: number },
  fixedLeft = 0,
): { left: number; top: number } {
  let left = view.scrollLeft;
  const { start, end } = cell.range;
  const room = view.width - fixedLeft;
  if (end - start > room || start < view.scrollLeft + fixedLeft) left = start - fixedLeft;
  else if (end > view.scrollLeft + view.width) left = end - view.width;
  let top = view.scrollTop;
  const rowTop = cell.row * ROW_HEIGHT;
  if (rowTop < view.scrollTop) top = rowTop;
  else if (rowTop + ROW_HEIGHT > view.scrollTop + view.height) top = rowTop + ROW_HEIGHT - view.height;
  return { left: Math.max(0, left), top: Math.max(0, top) };
}

/**
 * Browsers cap an element's height (about 33.5 million pixels in Chromium,
 * less in WebKit), so the scrolled sizer never grows beyond this. A taller result keeps its rows
 * at 32 pixels each: the grid works in content offsets and maps them onto the
 * shorter sizer proportionally, so the end of the sizer is the last row.
 */
export const MAX_SIZER_HEIGHT = 8_000_000;

/** The sizer's height for a content height. */
export function sizerHeight(content: number): number {
  return Math.min(content, MAX_SIZER_HEIGHT);
}

/** The content offset shown at a sizer offset, for a view of the given height. */
export function contentOffset(sizerTop: number, content: number, view: number): number {
  const sizer = sizerHeight(content);
  const maxContent = Math.max(0, content - view);
  if (sizer === content) return Math.min(Math.max(0, sizerTop), Math.max(maxContent, 0));
  const maxSizer = sizer - view;
  if (maxSizer <= 0) return 0;
  return Math.min(maxContent, Math.max(0, (sizerTop * maxContent) / maxSizer));
}

/** The sizer offset that shows a content offset (the inverse of `contentOffset`). */
export function sizerOffset(contentTop: number, content: number, view: number): number {
  const sizer = sizerHeight(content);
  const maxContent = Math.max(0, content - view);
  const top = Math.min(Math.max(0, contentTop), maxContent);
  if (sizer === content) return top;
  const maxSizer = Math.max(0, sizer - view);
  return maxContent === 0 ? 0 : (top * maxSizer) / maxContent;
}
