// Focus and row selection: what each press and key does to them. Pure
// functions over a small state, so the rules can be tested as tables.
export interface CellPosition { row: number; col: number }

export interface SelectionState {
  focused: CellPosition | null;
  selected: ReadonlySet<number>;
  lastSelected: number | null;
}

export const EMPTY_SELECTION: SelectionState = { focused: null, selected: new Set(), lastSelected: null };

export interface Modifiers { shift?: boolean; ctrl?: boolean }

function range(a: number, b: number): Set<number> {
  const set = new Set<number>();
  for (let r = Math.min(a, b); r <= Math.max(a, b); r++) set.add(r);
  return set;
}

/** Pressing a data cell. */
export function pressCell(state: SelectionState, cell: CellPosition, mods: Modifiers): SelectionState {
  const focused = cell;
  if (mods.shift) {
    if (state.lastSelected === null) return { ...state, focused };
    return { ...state, focused, selected: range(state.lastSelected, cell.row) };
  }
  if (mods.ctrl) {
    const selected = new Set(state.selected);
    if (selected.has(cell.row)) {
      selected.delete(cell.row);
      return { ...state, focused, selected };
    }
    selected.add(cell.row);
    return { focused, selected, lastSelected: cell.row };
  }
  return { focused, selected: new Set([cell.row]), lastSelected: cell.row };
}

/** Pressing a row's index cell selects just that row. */
export function pressIndex(state: SelectionState, row: number): SelectionState {
  return { ...state, selected: new Set([row]), lastSelected: row };
}

/** Right-click keeps a selection that holds the row, else selects the row alone. */
export function rightClickCell(state: SelectionState, cell: CellPosition): SelectionState {
  if (state.selected.has(cell.row)) return { ...state, focused: cell };
  return { focused: cell, selected: new Set([cell.row]), lastSelected: cell.row };
}

export function selectAll(state: SelectionState, rowCount: number): SelectionState {
  return { ...state, selected: rowCount ? range(0, rowCount - 1) : new Set() };
}

export function clearSelection(state: SelectionState): SelectionState {
  return { ...state, selected: new Set(), lastSelected: null };
}

/** Ascending row indices of a selection. */
export function sortedRows(selected: ReadonlySet<number>): number[] {
  return [...selected].sort((a, b) => a - b);
}

/** Runs of consecutive rows, as [first, last] pairs, ascending. */
export function runs(rows: ReadonlySet<number>): [number, number][] {
  const sorted = sortedRows(rows);
  const out: [number, number][] = [];
  for (const r of sorted) {
    const last = out[out.length - 1];
    if (last && last[1] === r - 1) last[1] = r;
    else out.push([r, r]);
  }
  return out;
}

/** New data: what of the selection, deletions and focus survives. */
export function afterNewData(
  state: SelectionState,
  deleted: ReadonlySet<number> | undefined,
  rowCount: number,
  colCount: number,
): { state: SelectionState; deleted: ReadonlySet<number> | undefined } {
  const lastRow = rowCount - 1;
  let { selected, lastSelected, focused } = state;
  const fits = selected.size > 0 && [...selected].every((r) => r <= lastRow) && (lastSelected === null || lastSelected <= lastRow);
  if (!fits) {
    selected = new Set();
    lastSelected = null;
  }
  const keptDeleted = deleted && [...deleted].some((r) => r > lastRow) ? undefined : deleted;
  if (focused && (focused.row > lastRow || focused.col >= colCount)) focused = null;
  return { state: { focused, selected, lastSelected }, deleted: keptDeleted };
}

export type KeyEffect =
  | { kind: "none" }
  | { kind: "copyCell" }
  | { kind: "copyRows" }
  | { kind: "fitColumn" }
  | { kind: "minColumn" }
  | { kind: "deleteRows" }
  | { kind: "viewCell" }
  | { kind: "viewRow" }
  | { kind: "scrollToEnd" }
  | { kind: "scrollFullLeft" }
  | { kind: "scrollFullRight" }
  | { kind: "reveal"; smooth: boolean };

export interface KeyInput { key: string; shift: boolean; ctrl: boolean }

/**
 * A key on the focused grid: the new state and what else to do; null when the
 * grid has no use for the key (nothing to clear, no cell to act on), so the
 * key keeps its default and reaches the view around the grid (Ctrl+Left and
 * Ctrl+Right page the table view, Escape closes what is open).
 */
export function keyDown(
  state: SelectionState,
  input: KeyInput,
  size: { rows: number; cols: number },
  canDelete: boolean,
): { state: SelectionState; effect: KeyEffect } | null {
  const { key, shift, ctrl } = input;
  const none = (s: SelectionState = state) => ({ state: s, effect: { kind: "none" } as KeyEffect });
  const lower = key.length === 1 ? key.toLowerCase() : key;
  if (ctrl && lower === "a") return none(selectAll(state, size.rows));
  if (ctrl && lower === "c") {
    if (shift && state.selected.size > 0) return { state, effect: { kind: "copyRows" } };
    return state.focused ? { state, effect: { kind: "copyCell" } } : null;
  }
  if (ctrl && lower === "e") return state.focused ? { state, effect: { kind: shift ? "minColumn" : "fitColumn" } } : null;
  const focusAndSelect = (row: number, col: number, smooth = false) => ({
    state: { focused: { row, col }, selected: new Set([row]), lastSelected: row },
    effect: { kind: "reveal", smooth } as KeyEffect,
  });
  switch (key) {
    case "Backspace":
      if (state.selected.size > 0 && canDelete) return { state, effect: { kind: "deleteRows" } };
      return null;
    case "Escape":
      return state.selected.size > 0 ? none(clearSelection(state)) : null;
    case "Enter":
      return state.focused ? { state, effect: { kind: shift ? "viewRow" : "viewCell" } } : null;
    case "Tab": {
      const cells = size.rows * size.cols;
      if (cells === 0) return null;
      let index: number;
      if (!state.focused) index = shift ? cells - 1 : 0;
      else {
        const at = state.focused.row * size.cols + state.focused.col;
        index = (at + (shift ? -1 : 1) + cells) % cells;
      }
      const focused = { row: Math.floor(index / size.cols), col: index % size.cols };
      return { state: { ...state, focused }, effect: { kind: "reveal", smooth: true } };
    }
    case "ArrowLeft":
    case "ArrowRight": {
      if (ctrl || !state.focused) return null;
      const step = key === "ArrowLeft" ? -1 : 1;
      const col = state.focused.col + step;
      if (col < 0) return { state, effect: { kind: "scrollFullLeft" } };
      if (col >= size.cols) return { state, effect: { kind: "scrollFullRight" } };
      return { state: { ...state, focused: { row: state.focused.row, col } }, effect: { kind: "reveal", smooth: false } };
    }
    case "ArrowUp":
    case "ArrowDown": {
      if (size.rows === 0) return null;
      const col = state.focused?.col ?? 0;
      if (ctrl) return focusAndSelect(key === "ArrowUp" ? 0 : size.rows - 1, col);
      const from = state.focused?.row ?? (key === "ArrowUp" ? 0 : -1);
      if (key === "ArrowDown" && from >= size.rows - 1) return { state, effect: { kind: "scrollToEnd" } };
      const row = Math.max(0, Math.min(size.rows - 1, from + (key === "ArrowUp" ? -1 : 1)));
      if (shift && state.lastSelected !== null) {
        return { state: { ...state, focused: { row, col }, selected: range(state.lastSelected, row) }, effect: { kind: "reveal", smooth: false } };
      }
      return focusAndSelect(row, col);
    }
    default:
      return null;
  }
}
