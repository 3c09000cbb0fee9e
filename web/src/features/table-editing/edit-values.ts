// The values of table edits: how a fetched cell becomes an edit value, when an
// edit counts as a change, how rows are marked and identified, and which
// statements a commit sends. Statements themselves come from the dialect.
import { DefaultKeyword, type Condition, type DatabaseClient, type EditValue, type SqlValue, type TableEntry } from "../dialect";
import type { PackedValue } from "../../shared/decoder/reader";
import { structuredText } from "../result-grid/values";

export interface PendingChanges {
  deletedRows?: ReadonlySet<number>;
  /** Cell index (row × column count + column) → value, in the order the cells were first changed. */
  updatedCells?: ReadonlyMap<number, EditValue>;
}

/** The text of a fetched cell that is neither null nor bytes. */
function cellTextOf(cell: PackedValue): string {
  if (typeof cell === "string") return cell;
  if (typeof cell === "number" || typeof cell === "bigint" || typeof cell === "boolean") return String(cell);
  return structuredText(cell);
}

export function toEditValue(cell: PackedValue): EditValue {
  if (cell === null || cell === undefined) return null;
  if (cell instanceof Uint8Array) return cell;
  return { value: cellTextOf(cell), raw: false };
}

const isText = (v: EditValue): v is { value: SqlValue; raw: boolean } => v !== null && v !== DefaultKeyword && !(v instanceof Uint8Array);
const textOf = (v: { value: SqlValue }) => (typeof v.value === "string" ? v.value : String(v.value));

/** Whether edit value v changes fetched cell o. */
export function isChanged(o: PackedValue, v: EditValue): boolean {
  if (v === null) return o !== null && o !== undefined;
  if (v === DefaultKeyword) return true;
  if (v instanceof Uint8Array) return v !== o;
  if (!v.raw && (typeof o === "string" || typeof o === "number" || typeof o === "bigint" || typeof o === "boolean")) {
    return String(o) !== textOf(v);
  }
  return true;
}

/** Whether two edit values are the same. */
export function isSame(a: EditValue, b: EditValue): boolean {
  if (!isText(a) || !isText(b)) return a === b;
  return a.raw === b.raw && textOf(a) === textOf(b);
}

/** What a text field shows for a value: its text, or a placeholder. */
export function fieldText(v: EditValue, sizeText: (n: number) => string): { text: string; placeholder: string } {
  if (v === DefaultKeyword) return { text: "", placeholder: "DEFAULT" };
  if (v === null) return { text: "", placeholder: "NULL" };
  if (v instanceof Uint8Array) return { text: "", placeholder: sizeText(v.length) };
  const text = textOf(v);
  if (text !== "") return { text, placeholder: "" };
  return { text: "", placeholder: v.raw ? "Error: Can not be empty" : "EMPTY" };
}

/** Typing keeps the raw flag of a text value; into null, DEFAULT or bytes it starts a plain text. */
export const typed = (before: EditValue, text: string): EditValue => ({ value: text, raw: isText(before) ? before.raw : false });

/** When every row of S is marked, S is unmarked; otherwise all of S is marked. */
export function toggleDeleted(marked: ReadonlySet<number> | undefined, rows: Iterable<number>): ReadonlySet<number> | undefined {
  const s = [...rows];
  const next = new Set(marked ?? []);
  if (s.every((r) => next.has(r))) for (const r of s) next.delete(r);
  else for (const r of s) next.add(r);
  return next.size ? next : undefined;
}

/** Sets (or with `undefined` removes) one cell's pending value; a cell keeps its place in the order of first change. */
export function setCell(cells: ReadonlyMap<number, EditValue> | undefined, cell: number, value: EditValue | undefined): ReadonlyMap<number, EditValue> | undefined {
  const next = new Map(cells ?? []);
  if (value === undefined) next.delete(cell);
  else next.set(cell, value);
  return next.size ? next : undefined;
}

/** Drops marks and cells beyond the current rows. */
export function keepWithin(p: PendingChanges, rows: number, cols: number): PendingChanges {
  const deleted = p.deletedRows ? [...p.deletedRows].filter((r) => r < rows) : [];
  const cells = p.updatedCells ? [...p.updatedCells].filter(([c]) => cols > 0 && Math.floor(c / cols) < rows) : [];
  if (deleted.length === (p.deletedRows?.size ?? 0) && cells.length === (p.updatedCells?.size ?? 0)) return p;
  return { deletedRows: deleted.length ? new Set(deleted) : undefined, updatedCells: cells.length ? new Map(cells) : undefined };
}

export interface KeyTexts { primaryKeyNotFound: string; hiddenPrimaryColumn(name: string): string }

/** The row's primary-key pairs (the WHERE of its update or delete); a hidden key column is an error text. */
export function rowKey(primaryKeys: readonly string[], columns: readonly { name: string }[], cellOf: (col: number) => PackedValue, texts: KeyTexts): Condition[] {
  return primaryKeys.map((name) => {
    const col = columns.findIndex((c) => c.name === name);
    if (col < 0) throw texts.hiddenPrimaryColumn(name);
    return { column: name, value: keyValue(cellOf(col)) };
  });
}

const keyValue = (cell: PackedValue): SqlValue => (cell !== null && typeof cell === "object" && !(cell instanceof Uint8Array) ? structuredText(cell) : cell as SqlValue);

export interface CommitPlan { statements: string[]; messages: string[] }

/** The statements of a commit: one DELETE of the marked rows first, then one UPDATE per changed row not marked. Throws an error text. */
export function commitPlan(o: {
  client: Pick<DatabaseClient, "deleteTableRowsSQL" | "updateTableRowSql">;
  entry: TableEntry;
  primaryKeys: readonly string[] | undefined;
  columns: readonly { name: string }[];
  cell(row: number, col: number): PackedValue;
  pending: PendingChanges;
  texts: KeyTexts & { deleteCommitMsg(n: number): string; updateCommitMsg(n: number): string };
}): CommitPlan {
  if (!o.primaryKeys?.length) throw o.texts.primaryKeyNotFound;
  const keyOf = (row: number) => rowKey(o.primaryKeys!, o.columns, (col) => o.cell(row, col), o.texts);
  const statements: string[] = [];
  const messages: string[] = [];
  const deleted = o.pending.deletedRows ?? new Set<number>();
  if (deleted.size) {
    statements.push(o.client.deleteTableRowsSQL(o.entry, [...deleted].map(keyOf)));
    messages.push(o.texts.deleteCommitMsg(deleted.size));
  }
  const cols = o.columns.length;
  const byRow = new Map<number, Record<string, EditValue>>();
  for (const [cell, value] of o.pending.updatedCells ?? []) {
    const row = Math.floor(cell / cols);
    if (deleted.has(row)) continue;
    let values = byRow.get(row);
    if (!values) byRow.set(row, (values = {}));
    values[o.columns[cell % cols]!.name] = value;
  }
  for (const [row, values] of byRow) statements.push(o.client.updateTableRowSql(o.entry, values, keyOf(row)));
  if (byRow.size) messages.push(o.texts.updateCommitMsg(byRow.size));
  return { statements, messages };
}

/** The values an Update sends: the set values that are not the same as the old ones. */
export function changedValues(values: Readonly<Record<string, EditValue>>, old: Readonly<Record<string, EditValue>>): Record<string, EditValue> {
  const out: Record<string, EditValue> = {};
  for (const [name, v] of Object.entries(values)) {
    if (!(name in old) || !isSame(v, old[name]!)) out[name] = v;
  }
  return out;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "Current datetime": local YYYY-MM-DD HH:MM:SS.mmm. */
export function currentDatetime(now: Date): string {
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())} ${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}.${String(now.getMilliseconds()).padStart(3, "0")}`;
}
