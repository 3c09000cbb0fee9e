// The structure editor's plan: which statements the edit view's rows give, how
// a new table is sent, and the small choices of the views.
import { describe, expect, it } from "vitest";
import { DatabaseClient } from "../../dialect/client";
import { SqlEscaper } from "../../dialect/escaper";
import {
  columnStatus, columnSuggestions, editStatements, foreignKeyLabel, indexStatus, loadedState, newForeignKey, pickSchema, runStatements,
} from "../edit-plan";

const client = new DatabaseClient();
client.type = "PostgreSQL";
client.escape = new SqlEscaper("PostgreSQL");
const entry = { schema: "s", table: "t" };
const loaded = () => loadedState(
  [{ name: "id", datatype: "int4", notNull: true, defaultValue: null, primaryKey: true }, { name: "n", datatype: "text", notNull: false, defaultValue: null, primaryKey: false }],
  [{ name: "t_pkey", option: { unique: true, condition: null }, columns: [{ name: "id" }] }, { name: "by_n", option: { unique: false, condition: null }, columns: [{ name: "n" }] }],
);

describe("edit view statements", () => {
  it("nothing changed: no statements and no status", () => {
    const s = loaded();
    expect(editStatements(client, entry, s)).toEqual([]);
    expect([columnStatus(s, 0), indexStatus(s, 1)]).toEqual([null, null]);
  });

  it("columns first, then indexes; a rename, an added and a dropped row each give their statement", () => {
    const s = loaded();
    s.columns[1]!.name = "m";
    s.columns.push({ name: "x", datatype: "int", defaultValue: "1", primaryKey: false, notNull: true, unique: false });
    s.indexes[0]!.name = "t_key";
    s.indexes.push({ name: null, option: { unique: true, condition: "x > 0" }, columns: [{ name: "x" }] });
    const st = { ...s, deletedIndexes: new Set([1]) };
    expect(editStatements(client, entry, st)).toEqual([
      'ALTER TABLE "s"."t" RENAME COLUMN "n" TO "m";',
      'ALTER TABLE "s"."t" ADD COLUMN "x" int NOT NULL DEFAULT 1;',
      'ALTER INDEX "s"."t_pkey" RENAME TO "t_key";',
      'DROP INDEX "s"."by_n";',
      'CREATE UNIQUE INDEX ON "s"."t"("x") WHERE x > 0;',
    ]);
    expect([columnStatus(st, 1), columnStatus(st, 2), indexStatus(st, 0), indexStatus(st, 1), indexStatus(st, 2)])
      .toEqual(["changed", "added", "changed", "deleted", "added"]);
  });

  it("deletion wins over a rename and names the row as loaded", () => {
    const s = loaded();
    s.columns[1]!.name = "renamed";
    s.indexes[1]!.name = "renamed_index";
    expect(editStatements(client, entry, { ...s, deletedColumns: new Set([1]), deletedIndexes: new Set([1]) }))
      .toEqual(['ALTER TABLE "s"."t" DROP COLUMN "n";', 'DROP INDEX "s"."by_n";']);
  });

  it("the snapshot is a copy: editing the working rows leaves it as loaded", () => {
    const s = loaded();
    s.columns[0]!.name = "changed";
    expect(s.snapshotColumns[0]!.name).toBe("id");
  });
});

describe("the views' choices", () => {
  it("one statement goes through execute, several through one transaction", async () => {
    const calls: string[] = [];
    const run = { execute: async (sql: string) => { calls.push(`execute ${sql}`); }, transaction: async (sqls: string[]) => { calls.push(`transaction ${sqls.length}`); } };
    await runStatements(["a"], run);
    await runStatements(["a", "b"], run);
    expect(calls).toEqual(["execute a", "transaction 2"]);
  });

  it("schemas, suggestions and chip labels", () => {
    expect([pickSchema([], "x"), pickSchema(["a", "b"], "b"), pickSchema(["a", "b"], "gone")]).toEqual(["", "b", "a"]);
    expect(columnSuggestions([{ name: "a" }, { name: "" }, { name: "b" }, { name: "a" }])).toEqual(["a", "b"]);
    const fk = { ...newForeignKey(), schema: "s", table: "t", column: "c" };
    expect([foreignKeyLabel(fk, true), foreignKeyLabel(fk, false)]).toEqual(["s.t.c", "t.c"]);
    expect(newForeignKey()).toEqual({ name: null, schema: "", table: "", column: "", onUpdate: "NO ACTION", onDelete: "NO ACTION" });
  });
});
