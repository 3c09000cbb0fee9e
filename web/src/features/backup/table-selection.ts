// The table picker's choice: "all" (the whole database, sent as no tables) or
// the tables picked one by one.
export interface TableSelection { all: boolean; tables: string[] }

export const ALL_TABLES: TableSelection = { all: true, tables: [] };

export function isSelected(selection: TableSelection, table: string): boolean {
  return selection.all || selection.tables.includes(table);
}

/** A click on a table chip. Picking the last unpicked table turns "all" back on. */
export function toggleTable(selection: TableSelection, table: string, every: readonly string[]): TableSelection {
  if (selection.all) return { all: false, tables: every.filter((t) => t !== table) };
  if (selection.tables.includes(table)) return { all: false, tables: selection.tables.filter((t) => t !== table) };
  const tables = [...selection.tables, table];
  return every.every((t) => tables.includes(t)) ? ALL_TABLES : { all: false, tables };
}

/** "Select All" flips "all"; either way no table is listed. */
export function toggleAll(selection: TableSelection): TableSelection {
  return { all: !selection.all, tables: [] };
}

/** Nothing picked and "all" off: a run would dump the whole database although the page shows no table chosen. */
export function nothingChosen(selection: TableSelection): boolean {
  return !selection.all && selection.tables.length === 0;
}
