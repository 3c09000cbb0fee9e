import { describe, expect, it } from "vitest";
import { DatabaseClient, DefaultKeyword, type EditValue } from "../../dialect";
import { changedValues, commitPlan, currentDatetime, fieldText, isChanged, isSame, keepWithin, rowKey, setCell, toEditValue, toggleDeleted, typed } from "../edit-values";
import { rowEditSql, RowEditType } from "../row-editor";

const text = (value: string, raw = false): EditValue => ({ value, raw });
type Values = Record<string, EditValue>;
const bytes = new Uint8Array([1, 2]);

describe("cell → edit value", () => {
  it.each<[unknown, EditValue]>([
    [null, null], ["a", text("a")], [5, text("5")], [12n, text("12")], [true, text("true")], [{ a: 1n }, text('{"a":"1"}')],
  ])("case %#", (cell, want) => expect(toEditValue(cell as never)).toEqual(want));
  it("bytes stay the same array", () => expect(toEditValue(bytes)).toBe(bytes));
});

describe("changed against the fetched cell", () => {
  it.each<[string, unknown, EditValue, boolean]>([
    ["null to null", null, null, false], ["text to null", "a", null, true],
    ["DEFAULT always", "a", DefaultKeyword, true], ["same bytes object", bytes, bytes, false], ["other bytes", bytes, new Uint8Array([1, 2]), true],
    ["same text", "a", text("a"), false], ["back to the fetched number", 5, text("5"), false], ["other text", "a", text("b"), true],
    ["same text as raw SQL", "a", text("a", true), true], ["text into null", null, text(""), true], ["bigint", 9007199254740993n, text("9007199254740993"), false],
  ])("%s", (_n, o, v, want) => expect(isChanged(o as never, v)).toBe(want));
});

describe("same edit values", () => {
  it.each<[string, EditValue, EditValue, boolean]>([
    ["texts", text("a"), text("a"), true], ["raw differs", text("a"), text("a", true), false], ["texts differ", text("a"), text("b"), false],
    ["null null", null, null, true], ["null text", null, text(""), false], ["DEFAULT", DefaultKeyword, DefaultKeyword, true],
    ["bytes by identity", bytes, new Uint8Array([1, 2]), false],
  ])("%s", (_n, a, b, want) => expect(isSame(a, b)).toBe(want));
});

describe("field text and typing", () => {
  it.each<[EditValue, string, string]>([
    [DefaultKeyword, "", "DEFAULT"], [null, "", "NULL"], [bytes, "", "2 B"], [text("", true), "", "Error: Can not be empty"],
    [text(""), "", "EMPTY"], [text("x"), "x", ""],
  ])("case %#", (v, t, p) => expect(fieldText(v, (n) => `${n} B`)).toEqual({ text: t, placeholder: p }));
  it("typing keeps raw; into null or bytes starts plain text", () => {
    expect(typed(text("a", true), "ab")).toEqual(text("ab", true));
    expect(typed(null, "x")).toEqual(text("x"));
    expect(typed(bytes, "x")).toEqual(text("x"));
  });
  it("current datetime with milliseconds", () => expect(currentDatetime(new Date(2026, 11, 15, 9, 5, 7, 42))).toBe("2026-12-15 09:05:07.042"));
});

describe("marking rows", () => {
  it("marks all of S unless every row is marked; then unmarks S", () => {
    const a = toggleDeleted(undefined, [0, 1]);
    const b = toggleDeleted(a, [1, 2]);
    expect([...b!]).toEqual([0, 1, 2]);
    expect(toggleDeleted(b, [0, 1, 2])).toBeUndefined();
  });
  it("cells keep the order of their first change; undefined removes", () => {
    let c = setCell(undefined, 7, text("a"));
    c = setCell(c, 2, null);
    c = setCell(c, 7, text("b"));
    expect([...c!.keys()]).toEqual([7, 2]);
    expect(setCell(setCell(c, 7, undefined), 2, undefined)).toBeUndefined();
  });
  it("marks and cells beyond the rows are dropped", () => {
    const p = { deletedRows: new Set([0, 5]), updatedCells: new Map<number, EditValue>([[1, null], [12, null]]) };
    const kept = keepWithin(p, 3, 4);
    expect([...kept.deletedRows!]).toEqual([0]);
    expect([...kept.updatedCells!.keys()]).toEqual([1]);
  });
  // New rows (a reconnect, another page) keep the pending changes that still point into them.
  it.each([
    { rows: 3, cols: 4, deleted: [2], cells: [11], kept: { deleted: [2], cells: [11] } },
    { rows: 2, cols: 4, deleted: [2], cells: [11, 7], kept: { deleted: [], cells: [7] } },
    { rows: 3, cols: 3, deleted: [], cells: [9], kept: { deleted: [], cells: [] } },
    { rows: 0, cols: 0, deleted: [0], cells: [0], kept: { deleted: [], cells: [] } },
  ])("of $deleted and $cells, $rows rows of $cols columns keep $kept", ({ rows, cols, deleted, cells, kept }) => {
    const p = { deletedRows: new Set(deleted), updatedCells: new Map<number, EditValue>(cells.map((c) => [c, text("v")])) };
    const out = keepWithin(p, rows, cols);
    expect([...(out.deletedRows ?? [])]).toEqual(kept.deleted);
    expect([...(out.updatedCells?.keys() ?? [])]).toEqual(kept.cells);
    // nothing dropped: the same changes, so the view does not take them as new
    if (kept.deleted.length === deleted.length && kept.cells.length === cells.length) expect(out).toBe(p);
  });
});

const texts = {
  primaryKeyNotFound: "Primary key not found",
  hiddenPrimaryColumn: (n: string) => `Do not hide the primary key column '${n}'`,
  deleteCommitMsg: (n: number) => `Delete ${n} rows of data`,
  updateCommitMsg: (n: number) => `Update ${n} rows of data`,
};
const client = new DatabaseClient();
client.type = "PostgreSQL";
void client.connect({ type: "PostgreSQL" }).catch(() => undefined);
const columns = [{ name: "a" }, { name: "b" }, { name: "note" }];
const rows = [[1, "x", "n1"], [2, "y", "n2"], [3, "z", "n3"]];
const entry = { schema: "s", table: "t" };
const plan = (pending: Parameters<typeof commitPlan>[0]["pending"], primaryKeys: string[] | null = ["a", "b"], cols = columns) =>
  commitPlan({ client, entry, primaryKeys: primaryKeys ?? undefined, columns: cols, cell: (r, c) => rows[r]![c] as never, pending, texts });

describe("commit statements", () => {
  it("one DELETE of the marked rows first, then one UPDATE per row in the order of first change, skipping marked rows", () => {
    const got = plan({
      deletedRows: new Set([1]),
      updatedCells: new Map<number, EditValue>([[2 * 3 + 2, text("late")], [1 * 3 + 2, text("gone")], [0 * 3 + 2, null]]),
    });
    expect(got.messages).toEqual(["Delete 1 rows of data", "Update 2 rows of data"]);
    expect(got.statements).toEqual([
      `DELETE FROM "s"."t" WHERE ("a" = 2 AND "b" = 'y');`,
      `UPDATE "s"."t" SET "note" = 'late' WHERE "a" = 3 AND "b" = 'z';`,
      `UPDATE "s"."t" SET "note" = NULL WHERE "a" = 1 AND "b" = 'x';`,
    ]);
  });
  it.each<[string, string[] | null, { name: string }[], string]>([
    ["no primary keys known", null, columns, "Primary key not found"],
    ["no primary-key columns", [], columns, "Primary key not found"],
    ["a hidden primary-key column", ["a", "b"], [{ name: "a" }, { name: "note" }], "Do not hide the primary key column 'b'"],
  ])("%s", (_n, keys, cols, error) => {
    expect(() => plan({ deletedRows: new Set([0]) }, keys, cols)).toThrow(error);
  });
  it("row key in primary-key order", () => {
    expect(rowKey(["b", "a"], columns, (c) => rows[0]![c] as never, texts)).toEqual([{ column: "b", value: "x" }, { column: "a", value: 1 }]);
  });
});

describe("row editor statements", () => {
  it("Update sends only the changed columns; Insert only the set ones", () => {
    const old: Values = { a: text("1"), b: text("x"), note: text("n1") };
    expect(changedValues({ ...old, note: text("n9") }, old)).toEqual({ note: text("n9") });
    expect(rowEditSql(client, entry, { type: RowEditType.Update, values: { ...old, note: text("n9") }, oldValue: old, where: [{ column: "a", value: 1 }] }))
      .toBe(`UPDATE "s"."t" SET "note" = 'n9' WHERE "a" = 1;`);
    expect(rowEditSql(client, entry, { type: RowEditType.Insert, values: { a: text("4"), note: DefaultKeyword } }))
      .toBe(`INSERT INTO "s"."t" ("a","note") VALUES ('4',DEFAULT);`);
  });
});
