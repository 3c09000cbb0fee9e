// Test page only: a result made in the page, so a grid of any length (a
// million rows) can be shown on the stub bridge. Cells are computed when read;
// nothing is kept per row.
import type { GridData } from "../../src/features/result-grid/grid-data";

const COLUMNS = [{ name: "id", datatype: "int4" }, { name: "note", datatype: "text" }];

/** n rows of (id, note): id counts from 1. */
export function localGridData(n: number): GridData {
  return {
    columns: COLUMNS,
    rows: { length: n, cell: (row, col) => (row < 0 || row >= n ? undefined : col === 0 ? row + 1 : col === 1 ? `note ${row + 1}` : undefined) },
    rows_affected: null,
    duration: 1,
  };
}
