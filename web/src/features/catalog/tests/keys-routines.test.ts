// Row folding and the per-kind choice of statements for schema tables, column
// samples, keys, indexes, routines, extensions and triggers, on a recording source.
import { describe, expect, it } from "vitest";
import { SqlEscaper } from "../../dialect/escaper";
import { databaseTypes, type DatabaseType } from "../../dialect/kinds";
import type { CatalogSource } from "../catalog";
import { columnSamples, foldSchemaTables, schemaTables } from "../schema-tables";
import {
  foldForeignKeys, foldReverseForeignKeys, foldSchemaIndexes, foldTableIndexes, foreignKeys, reverseForeignKeys,
  schemaForeignKeys, schemaIndexs, tableIndexs,
} from "../keys";
import { extensions, foldExtensions, foldFunctions, schemaFunctions, schemaTriggers, setupExtension, type RoutineSource } from "../routines";
import { expand } from "../../dialect/tests/by-kind";
import { clickhouseStatementKinds, mysqlStatementKinds, postgresStatementKinds, prestoStatementKinds, sqliteStatementKinds } from "../../kinds/families";

function fake(type: DatabaseType, answer: (sql: string) => unknown[][] | Promise<unknown[][]> = () => []) {
  const sent: string[] = [];
  const executed: string[] = [];
  const source: RoutineSource = {
    type, escape: new SqlEscaper(type),
    select: async (sql) => { sent.push(sql); return answer(sql); },
    execute: async (sql) => { executed.push(sql); return null; },
  };
  return { source, sent, executed };
}

const entry = { schema: "s", table: "t" };
const NO_KEYS = ["Manticore Search", ...clickhouseStatementKinds, "Databend", "BigQuery", "QuestDB", "Workers Analytics Engine", "R2 SQL", ...prestoStatementKinds] as const;

describe("which kinds send a statement", () => {
  // [operation, kinds that answer empty without a statement]
  const cases: [string, (c: CatalogSource) => Promise<unknown>, readonly DatabaseType[], unknown][] = [
    ["foreignKeys", (c) => foreignKeys(c, entry), NO_KEYS, {}],
    ["reverseForeignKeys", (c) => reverseForeignKeys(c, entry), [...NO_KEYS, "Cloudflare D1"], {}],
    ["schemaForeignKeys", (c) => schemaForeignKeys(c, "s"), NO_KEYS, []],
    ["tableIndexs", (c) => tableIndexs(c, entry),
      ["DuckDB", ...clickhouseStatementKinds, "Databend", "Databricks", ...prestoStatementKinds, "QuestDB", "Workers Analytics Engine", "R2 SQL", "Manticore Search"], []],
    ["schemaIndexs", (c) => schemaIndexs(c, "s"),
      ["Cloudflare D1", "DuckDB", ...clickhouseStatementKinds, "Databend", "Databricks", ...prestoStatementKinds, "QuestDB", "Workers Analytics Engine", "R2 SQL", "Manticore Search"], {}],
  ];
  it.each(cases)("%s", async (_name, op, silent, empty) => {
    for (const [kind, sends] of expand([[silent, false], [allOthers(silent), true]])) {
      const { source, sent } = fake(kind);
      expect(await op(source), kind).toEqual(empty);
      expect(sent.length > 0, kind).toBe(sends);
    }
  });

  it.each<[string, (c: RoutineSource) => Promise<unknown>, readonly DatabaseType[]]>([
    ["schemaFunctions", (c) => schemaFunctions(c, "s"), [...postgresStatementKinds, ...mysqlStatementKinds, "MSSQL"]],
    ["extensions", (c) => extensions(c), postgresStatementKinds],
    ["setupExtension", (c) => setupExtension(c, { name: "x" }), postgresStatementKinds],
    ["schemaTriggers", (c) => schemaTriggers(c, "s"), [...sqliteStatementKinds, "Cloudflare D1", "PostgreSQL", "PGlite", ...mysqlStatementKinds, "MSSQL"]],
  ])("%s is there only for its kinds, else Unsupported", async (_name, op, kinds) => {
    for (const [kind, has] of expand([[kinds, true], [allOthers(kinds), false]])) {
      const { source } = fake(kind);
      if (has) await expect(op(source), kind).resolves.not.toThrow();
      else await expect(op(source), kind).rejects.toBe("Unsupported");
    }
  });
});

function allOthers(kinds: readonly DatabaseType[]): DatabaseType[] {
  return databaseTypes.filter((k) => !kinds.includes(k));
}

describe("row folding", () => {
  it("foreign keys: one entry per column pair, an empty or null referenced column is the empty text", () => {
    expect(foldForeignKeys([["pa", "main", "p", "a"], ["pb", "main", "p", "b"], ["q", "main", "p", null], ["pa", "main", "p2", ""]])).toEqual({
      pa: [{ toTable: { schema: "main", table: "p" }, toColumn: "a" }, { toTable: { schema: "main", table: "p2" }, toColumn: "" }],
      pb: [{ toTable: { schema: "main", table: "p" }, toColumn: "b" }],
      q: [{ toTable: { schema: "main", table: "p" }, toColumn: "" }],
    });
    expect(foldReverseForeignKeys([["s", "c", "pa", "a"], ["s", "d", "x", null]])).toEqual({
      a: [{ toTable: { schema: "s", table: "c" }, toColumn: "pa" }],
      "": [{ toTable: { schema: "s", table: "d" }, toColumn: "x" }],
    });
    expect(Object.keys(foldForeignKeys([["__proto__", "s", "t", "c"]]))).toEqual(["__proto__"]);
  });

  it("indexes: order of first rows; unique only for 1 or 1n, not the text \"1\"", () => {
    expect(foldTableIndexes([["i1", 1, "a"], ["i2", "1", "x"], ["i1", 0, "b"], ["i3", 1n, "y"]])).toEqual([
      { name: "i1", option: { unique: true, condition: null }, columns: [{ name: "a" }, { name: "b" }] },
      { name: "i2", option: { unique: false, condition: null }, columns: [{ name: "x" }] },
      { name: "i3", option: { unique: true, condition: null }, columns: [{ name: "y" }] },
    ]);
    expect(foldSchemaIndexes([["t", "i", 1, "a"], ["u", "j", 0, "x"], ["t", "i", 0, "b"]])).toEqual({
      t: { i: { unique: true, columns: ["a", "b"] } }, u: { j: { unique: false, columns: ["x"] } },
    });
  });

  it("schema tables: a row joins the latest record of its table; a table without columns keeps an empty list", () => {
    expect(foldSchemaTables([
      ["a", "table", "id", "int", 1, null, 1], ["b", "view", "x", "text", "0", "'d'", 0n], ["a", "table", "n", "text", 0, null, 0],
      ["e", "table", null, null, null, null, null],
    ])).toEqual([
      { tableName: "a", tableType: "table", columns: [
        { name: "id", datatype: "int", notNull: true, defaultValue: null, primaryKey: true },
        { name: "n", datatype: "text", notNull: false, defaultValue: null, primaryKey: false }] },
      { tableName: "b", tableType: "view", columns: [{ name: "x", datatype: "text", notNull: false, defaultValue: "'d'", primaryKey: false }] },
      { tableName: "e", tableType: "table", columns: [] },
    ]);
  });

  it("functions and extensions: null arguments are the empty text, a missing extension has null version and schema", () => {
    expect(foldFunctions([["f", null, null, "body"]])).toEqual([{ name: "f", args: "", returnType: "", sql: "body" }]);
    expect(foldExtensions([["pg_trgm", "1.6", null, "trigram", null]]))
      .toEqual([{ name: "pg_trgm", defaultVersion: "1.6", installedVersion: null, comment: "trigram", schema: null }]);
  });

  it("triggers carry exactly the fields their kind reports", async () => {
    const cells = ["n", "t", "c3", "c4", "c5", "c6", "c7"];
    const fields = async (kind: DatabaseType) => (await schemaTriggers(fake(kind, () => [cells]).source, "s"))[0];
    expect(await fields("SQLite")).toEqual({ name: "n", tableName: "t", sql: "c3" });
    expect(await fields("PostgreSQL")).toEqual({ name: "n", tableName: "t", functionName: "c3", timing: "c4", action: "c5", sql: "c6", enabledMode: "c7" });
    expect(await fields("MariaDB")).toEqual({ name: "n", tableName: "t", timing: "c3", action: "c4", sql: "c5" });
    expect(await fields("MSSQL")).toEqual({ name: "n", tableName: "t", functionName: "c3", timing: "c4", enabledMode: "c5", sql: "c6" });
  });
});

describe("statements", () => {
  it("setupExtension: drop when the schema is absent, the server's choice when null, else that schema", async () => {
    const { source, executed } = fake("PostgreSQL");
    await setupExtension(source, { name: "pg trgm" });
    await setupExtension(source, { name: "pg_trgm", schema: null });
    await setupExtension(source, { name: "pg_trgm", schema: 'my "s' });
    expect(executed).toEqual(['DROP EXTENSION "pg trgm";', 'CREATE EXTENSION "pg_trgm" CASCADE;', 'CREATE EXTENSION "pg_trgm" SCHEMA "my ""s" CASCADE;']);
  });

  it("column samples: TOP before the column on MSSQL, not DISTINCT on Manticore, one list per column in order", async () => {
    const sql = async (kind: DatabaseType) => { const f = fake(kind); await columnSamples(f.source, entry, ["a"], 7); return f.sent[0]; };
    expect(await sql("MSSQL")).toBe("SELECT DISTINCT TOP 7 [a] FROM [s].[t];");
    expect(await sql("Manticore Search")).toBe("SELECT `a` FROM `t` LIMIT 7;");
    expect(await sql("PostgreSQL")).toBe('SELECT DISTINCT "a" FROM "s"."t" LIMIT 7;');
    // Replies arrive out of order; each list stays with its column.
    const slow = fake("SQLite", async (s) => {
      if (s.includes("first")) await new Promise((r) => setTimeout(r, 20));
      return s.includes("first") ? [[1], [2]] : [["x"]];
    });
    expect(await columnSamples(slow.source, entry, ["first", "second"], 2)).toEqual([[1, 2], ["x"]]);
    await expect(columnSamples(slow.source, entry, ["a"], 1.5)).rejects.toBe("Invalid limit: 1.5");
    await expect(columnSamples(slow.source, entry, ["a"], -1)).rejects.toBe("Invalid limit: -1");
  });

  it("Cloudflare D1 relations: one key list per table, assembled in table order", async () => {
    const { source, sent } = fake("Cloudflare D1", async (s) => {
      if (s.startsWith("SELECT name FROM")) return [["a"], ["b"]];
      if (s.includes('"a"')) { await new Promise((r) => setTimeout(r, 20)); return [["x", "b", null]]; }
      return [["y", "a", "id"]];
    });
    expect(await schemaForeignKeys(source, "main")).toEqual([
      { fromTable: "a", fromColumn: "x", toTable: "b", toColumn: "" }, { fromTable: "b", fromColumn: "y", toTable: "a", toColumn: "id" }]);
    expect(sent.slice(1)).toEqual(['SELECT "from", "table", "to" FROM pragma_foreign_key_list("a");', 'SELECT "from", "table", "to" FROM pragma_foreign_key_list("b");']);
  });

  it("sound forms: BigQuery and PostgreSQL schema keys only from primary keys of the same table; MSSQL looks names up quoted", async () => {
    const bq = fake("BigQuery");
    await schemaTables(bq.source, "d`s");
    expect(bq.sent[0]).toContain("WHERE tc.constraint_type = 'PRIMARY KEY'");
    expect(bq.sent[0]).toContain("`d``s`.INFORMATION_SCHEMA.TABLE_CONSTRAINTS");
    const pg = fake("PostgreSQL");
    await schemaTables(pg.source, "s'q");
    expect(pg.sent[0]).toContain("k.table_schema = 's''q'");
    const ms = fake("MSSQL");
    await schemaTables(ms.source, "dbo");
    expect(ms.sent[0]).toContain("OBJECT_ID(QUOTENAME(p.CONSTRAINT_SCHEMA) + '.' + QUOTENAME(p.CONSTRAINT_NAME))");
    const keys = fake("PostgreSQL");
    await foreignKeys(keys.source, entry);
    expect(keys.sent[0]).toContain("unnest(con.conkey, con.confkey) WITH ORDINALITY");
  });

  it("the tables of a schema from other reads: D1 and R2 with each table's columns, Manticore from its tables, the fixed dataset columns", async () => {
    const d1 = fake("Cloudflare D1", (s) => (s.includes("sqlite_master") ? [["a", "table"], ["v", "view"]] : [["id", "INTEGER", 1, null, 1]]));
    expect((await schemaTables(d1.source, "main")).map((t) => [t.tableName, t.tableType, t.columns.length])).toEqual([["a", "table", 1], ["v", "view", 1]]);
    expect(d1.sent[0]).toBe("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') AND name != '_cf_KV' ORDER BY name;");
    const r2 = fake("R2 SQL", (s) => (s.startsWith("SHOW") ? [["t1"]] : [["c", "Utf8", "false"]]));
    expect(await schemaTables(r2.source, "ns")).toEqual([{ tableName: "t1", tableType: "table", columns: [{ name: "c", datatype: "Utf8", notNull: false, defaultValue: null, primaryKey: false }] }]);
    expect(r2.sent).toEqual(["SHOW TABLES IN ns;", "DESCRIBE ns.t1;"]);
    const man = fake("Manticore Search", (s) => (s === "SHOW TABLES" ? [["idx"]] : [["id", "bigint"]]));
    expect((await schemaTables(man.source, "Manticore"))[0]).toEqual({ tableName: "idx", tableType: "table", columns: [{ name: "id", datatype: "bigint", notNull: false, defaultValue: null, primaryKey: false }] });
    const wae = fake("Workers Analytics Engine", () => [["ds1"], ["ds2"]]);
    const sets = await schemaTables(wae.source, "Dataset");
    expect(sets.map((t) => [t.tableName, t.columns.length])).toEqual([["ds1", 44], ["ds2", 44]]);
  });
});
