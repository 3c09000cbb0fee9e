import { describe, expect, it } from "vitest";
import { afterNewData, keyDown, pressCell, pressIndex, rightClickCell, runs, type SelectionState } from "../selection";

const state = (selected: number[], lastSelected: number | null = null, focused: [number, number] | null = null): SelectionState => ({
  selected: new Set(selected), lastSelected, focused: focused ? { row: focused[0], col: focused[1] } : null,
});
const rows = (s: SelectionState) => [...s.selected].sort((a, b) => a - b);

describe("pointer", () => {
  it.each<[string, SelectionState, number, { shift?: boolean; ctrl?: boolean }, number[], number | null]>([
    ["plain press selects the row alone", state([1, 2], 2), 5, {}, [5], 5],
    ["shift selects from the last selected index", state([2], 2), 5, { shift: true }, [2, 3, 4, 5], 2],
    ["shift upward", state([5], 5), 3, { shift: true }, [3, 4, 5], 5],
    ["shift without a last selected index does nothing", state([]), 5, { shift: true }, [], null],
    ["ctrl adds and becomes the last", state([1], 1), 4, { ctrl: true }, [1, 4], 4],
    ["ctrl removes a selected row", state([1, 4], 4), 1, { ctrl: true }, [4], 4],
  ])("%s", (_n, before, row, mods, want, last) => {
    const after = pressCell(before, { row, col: 2 }, mods);
    expect(rows(after)).toEqual(want);
    expect(after.lastSelected).toBe(last);
    expect(after.focused).toEqual({ row, col: 2 });
  });
  it("the index cell selects just its row", () => {
    expect(rows(pressIndex(state([1, 2], 2), 7))).toEqual([7]);
  });
  it("right-click on an unselected row of a selection replaces it; on a selected row keeps it", () => {
    expect(rows(rightClickCell(state([1, 2, 3], 3), { row: 6, col: 0 }))).toEqual([6]);
    expect(rows(rightClickCell(state([1, 2, 3], 3), { row: 2, col: 0 }))).toEqual([1, 2, 3]);
  });
  it("runs of consecutive rows", () => expect(runs(new Set([5, 1, 2, 3, 7, 8]))).toEqual([[1, 3], [5, 5], [7, 8]]));
});

describe("keyboard", () => {
  const size = { rows: 10, cols: 3 };
  const key = (k: string, shift = false, ctrl = false) => ({ key: k, shift, ctrl });
  it.each<[string, SelectionState, ReturnType<typeof key>, [number, number] | null, number[], string]>([
    ["Tab without focus starts at the first cell", state([]), key("Tab"), [0, 0], [], "reveal"],
    ["Shift+Tab without focus starts at the last cell", state([]), key("Tab", true), [9, 2], [], "reveal"],
    ["Tab wraps from the last cell to the first", state([], null, [9, 2]), key("Tab"), [0, 0], [], "reveal"],
    ["Tab moves in row order", state([], null, [0, 2]), key("Tab"), [1, 0], [], "reveal"],
    ["Shift+Tab wraps backwards", state([], null, [0, 0]), key("Tab", true), [9, 2], [], "reveal"],
    ["Right moves one column", state([], null, [1, 0]), key("ArrowRight"), [1, 1], [], "reveal"],
    ["Right at the last column scrolls fully right", state([], null, [1, 2]), key("ArrowRight"), [1, 2], [], "scrollFullRight"],
    ["Left at the first column scrolls fully left", state([], null, [1, 0]), key("ArrowLeft"), [1, 0], [], "scrollFullLeft"],
    ["Down without focus starts before row 0", state([]), key("ArrowDown"), [0, 0], [0], "reveal"],
    ["Up without focus starts at row 0", state([]), key("ArrowUp"), [0, 0], [0], "reveal"],
    ["Down moves and selects", state([3], 3, [3, 1]), key("ArrowDown"), [4, 1], [4], "reveal"],
    ["Shift+Down extends from the last selected index", state([3], 3, [3, 1]), key("ArrowDown", true), [4, 1], [3, 4], "reveal"],
    ["Down at the last row scrolls to the end", state([9], 9, [9, 1]), key("ArrowDown"), [9, 1], [9], "scrollToEnd"],
    ["Ctrl+Down focuses and selects the last row", state([], null, [2, 2]), key("ArrowDown", false, true), [9, 2], [9], "reveal"],
    ["Ctrl+Up focuses and selects the first row", state([], null, [2, 2]), key("ArrowUp", false, true), [0, 2], [0], "reveal"],
    ["Ctrl+A selects all", state([]), key("a", false, true), null, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], "none"],
    ["Escape clears", state([1, 2], 2, [1, 0]), key("Escape"), [1, 0], [], "none"],
    ["Ctrl+C copies the cell", state([1], 1, [1, 0]), key("c", false, true), [1, 0], [1], "copyCell"],
    ["Ctrl+Shift+C copies rows", state([1], 1, [1, 0]), key("C", true, true), [1, 0], [1], "copyRows"],
    ["Ctrl+Shift+C without rows copies the cell", state([], null, [1, 0]), key("C", true, true), [1, 0], [], "copyCell"],
    ["Ctrl+E fits the column", state([], null, [1, 0]), key("e", false, true), [1, 0], [], "fitColumn"],
    ["Ctrl+Shift+E sets the minimum", state([], null, [1, 0]), key("E", true, true), [1, 0], [], "minColumn"],
    ["Enter views the cell", state([], null, [1, 0]), key("Enter"), [1, 0], [], "viewCell"],
    ["Shift+Enter views the row", state([], null, [1, 0]), key("Enter", true), [1, 0], [], "viewRow"],
    ["Backspace with rows marks them", state([1], 1), key("Backspace"), null, [1], "deleteRows"],
  ])("%s", (_n, before, input, focus, want, effect) => {
    const out = keyDown(before, input, size, true)!;
    expect(out.state.focused).toEqual(focus ? { row: focus[0], col: focus[1] } : null);
    expect(rows(out.state)).toEqual(want);
    expect(out.effect.kind).toBe(effect);
  });
  // A key the grid answers with nothing to do is not the grid's: it keeps its default and reaches the view around it.
  it.each<[string, SelectionState, ReturnType<typeof key>, { rows: number; cols: number }, boolean]>([
    ["Ctrl+Left on a focused cell (the table view pages)", state([1], 1, [1, 1]), key("ArrowLeft", false, true), size, true],
    ["Ctrl+Right on a focused cell", state([1], 1, [1, 1]), key("ArrowRight", false, true), size, true],
    ["Ctrl+Shift+Right on a focused cell", state([], null, [1, 1]), key("ArrowRight", true, true), size, true],
    ["Left without a focused cell", state([]), key("ArrowLeft"), size, true],
    ["Backspace when deleting is off", state([1], 1), key("Backspace"), size, false],
    ["Backspace without rows", state([]), key("Backspace"), size, true],
    ["Escape with nothing selected (a popover or dialog closes)", state([], null, [1, 0]), key("Escape"), size, true],
    ["Enter without a focused cell", state([1], 1), key("Enter"), size, true],
    ["Ctrl+C without a focused cell or rows", state([]), key("c", false, true), size, true],
    ["Ctrl+E without a focused cell", state([]), key("e", false, true), size, true],
    ["Tab in an empty grid (the focus moves on)", state([]), key("Tab"), { rows: 0, cols: 3 }, true],
    ["Down in a grid without rows", state([]), key("ArrowDown"), { rows: 0, cols: 3 }, true],
    ["a letter", state([]), key("x"), size, true],
  ])("%s is not the grid's", (_n, before, input, at, canDelete) => {
    expect(keyDown(before, input, at, canDelete)).toBeNull();
  });
});

describe("new data", () => {
  it("keeps a selection within the new rows and drops one beyond them", () => {
    expect(rows(afterNewData(state([1, 2], 2), undefined, 5, 3).state)).toEqual([1, 2]);
    const beyond = afterNewData(state([1, 6], 6), undefined, 5, 3).state;
    expect(rows(beyond)).toEqual([]);
    expect(beyond.lastSelected).toBeNull();
  });
  it("drops deletions when any lies beyond the end and a focus outside the data", () => {
    const out = afterNewData(state([], null, [4, 3]), new Set([1, 7]), 5, 3);
    expect(out.deleted).toBeUndefined();
    expect(out.state.focused).toBeNull();
    const kept = new Set([1]);
    expect(afterNewData(state([], null, [4, 2]), kept, 5, 3)).toMatchObject({ deleted: kept, state: { focused: { row: 4, col: 2 } } });
  });
});
