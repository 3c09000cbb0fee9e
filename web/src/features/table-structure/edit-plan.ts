// The working state of the structure editor and the statements it turns into.
// The create view sends the new table's statements; the edit view compares its
// working lists with the structure as loaded, position by position.
import type { ColumnInfo } from "../catalog/catalog";
import type { TableIndex } from "../catalog/keys";
import type { TableEntry } from "../kinds/rows/values";
import type { CheckDefinition, ColumnDefinition, ForeignKeyDefinition, IndexDefinition } from "../structure-statements/statements";

/** The statements the editor needs of the dialect layer. */
export interface StructureDialect {
  addTableColumnSQL(entry: TableEntry, column: EditColumn): string;
  dropTableColumnSQL(entry: TableEntry, name: string): string;
  renameTableColumnSQL(entry: TableEntry, name: string, newName: string): string;
  addTableIndexSQL(entry: TableEntry, index: IndexDefinition): string;
  dropTableIndexSQL(entry: TableEntry, name: string): string;
  renameTableIndexSQL(entry: TableEntry, name: string, newName: string): string;
}

export interface CreateColumn extends ColumnDefinition { id: number }
export interface EditColumn { name: string; datatype: string; defaultValue: string | null; primaryKey: boolean; notNull: boolean; unique: boolean }

export const newColumn = (id: number): CreateColumn =>
  ({ id, name: "", datatype: "", defaultValue: null, primaryKey: false, notNull: false, unique: false, foreignKeys: [] });
export const firstColumn = (datatype: string): CreateColumn =>
  ({ id: 0, name: "id", datatype, defaultValue: null, primaryKey: true, notNull: true, unique: false, foreignKeys: [] });
export const newForeignKey = (): ForeignKeyDefinition =>
  ({ name: null, schema: "", table: "", column: "", onUpdate: "NO ACTION", onDelete: "NO ACTION" });
export const newIndex = (): IndexDefinition => ({ name: null, option: { unique: false, condition: null }, columns: [] });
export const newCheck = (): CheckDefinition => ({ name: null, expression: "" });

/** The loaded structure, a snapshot of it, and what the user did to it. */
export interface EditState {
  snapshotColumns: EditColumn[];
  snapshotIndexes: IndexDefinition[];
  columns: EditColumn[];
  indexes: IndexDefinition[];
  deletedColumns: ReadonlySet<number>;
  deletedIndexes: ReadonlySet<number>;
}

const copy = <T>(v: T): T => structuredClone(v);

export function loadedState(columns: readonly ColumnInfo[], indexes: readonly TableIndex[]): EditState {
  const cols = columns.map((c): EditColumn => ({ name: c.name, datatype: c.datatype, defaultValue: c.defaultValue, primaryKey: c.primaryKey, notNull: c.notNull, unique: false }));
  const idx = indexes.map((i): IndexDefinition => ({ name: i.name, option: { ...i.option }, columns: i.columns.map((c) => ({ ...c })) }));
  return { snapshotColumns: copy(cols), snapshotIndexes: copy(idx), columns: cols, indexes: idx, deletedColumns: new Set(), deletedIndexes: new Set() };
}

export type RowStatus = "added" | "deleted" | "changed" | null;

export function columnChanged(a: EditColumn, b: EditColumn): boolean {
  return a.name !== b.name || a.datatype !== b.datatype || a.defaultValue !== b.defaultValue
    || a.primaryKey !== b.primaryKey || a.notNull !== b.notNull || a.unique !== b.unique;
}

export function columnStatus(s: EditState, i: number): RowStatus {
  if (i >= s.snapshotColumns.length) return "added";
  if (s.deletedColumns.has(i)) return "deleted";
  return columnChanged(s.columns[i]!, s.snapshotColumns[i]!) ? "changed" : null;
}

export function indexStatus(s: EditState, i: number): RowStatus {
  if (i >= s.snapshotIndexes.length) return "added";
  if (s.deletedIndexes.has(i)) return "deleted";
  return s.indexes[i]!.name !== s.snapshotIndexes[i]!.name ? "changed" : null;
}

/** Columns first, then indexes, each in list order; a deleted row gives only its drop, under its loaded name. */
export function editStatements(d: StructureDialect, entry: TableEntry, s: EditState): string[] {
  const out: string[] = [];
  s.columns.forEach((column, i) => {
    const loaded = s.snapshotColumns[i];
    if (!loaded) out.push(d.addTableColumnSQL(entry, column));
    else if (s.deletedColumns.has(i)) out.push(d.dropTableColumnSQL(entry, loaded.name));
    else if (columnChanged(column, loaded)) out.push(d.renameTableColumnSQL(entry, loaded.name, column.name));
  });
  s.indexes.forEach((index, i) => {
    const loaded = s.snapshotIndexes[i];
    if (!loaded) out.push(d.addTableIndexSQL(entry, index));
    else if (s.deletedIndexes.has(i)) out.push(d.dropTableIndexSQL(entry, loaded.name ?? ""));
    else if (index.name !== loaded.name) out.push(d.renameTableIndexSQL(entry, loaded.name ?? "", index.name ?? ""));
  });
  return out;
}

/** The new table's statements: several go in one transaction, a single one through execute. */
export async function runStatements(
  sqls: readonly string[], run: { execute(sql: string): Promise<unknown>; transaction(sqls: string[]): Promise<unknown> },
): Promise<void> {
  if (sqls.length === 1) await run.execute(sqls[0]!);
  else await run.transaction([...sqls]);
}

/** The schema a select shows: the empty text without schemas, the first one when the chosen one is gone. */
export function pickSchema(schemas: readonly string[], chosen: string): string {
  if (schemas.length === 0) return "";
  return schemas.includes(chosen) ? chosen : schemas[0]!;
}

/** The index-column suggestions: the distinct non-empty column names, in list order. */
export const columnSuggestions = (columns: readonly { name: string }[]): string[] =>
  [...new Set(columns.map((c) => c.name).filter((n) => n !== ""))];

/** A foreign key's chip: schema.table.column with several schemas, else table.column. */
export const foreignKeyLabel = (fk: ForeignKeyDefinition, multipleSchemas: boolean): string =>
  (multipleSchemas ? [fk.schema, fk.table, fk.column] : [fk.table, fk.column]).join(".");
