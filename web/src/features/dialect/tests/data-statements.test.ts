import { describe, expect, it } from "vitest";
import { DatabaseClient, type SqlCommands } from "../client";
import type { DatabaseType } from "../kinds";
import { DefaultKeyword } from "../../kinds/rows/values";
import { expand } from "./by-kind";
import { clickhouseStatementKinds, mysqlStatementKinds, postgresStatementKinds, prestoStatementKinds, sqliteStatementKinds } from "../../kinds/families";

function clientFor(type: DatabaseType, selectReply: unknown[][] = []) {
  const sent: [string, unknown][] = [];
  const commands: SqlCommands = {
    connect: async (config) => { sent.push(["connect", config]); return null; },
    select: async (sql) => { sent.push(["select", sql]); return selectReply as never; },
    query: async (sql) => { sent.push(["query", sql]); return { columns: [], rows: [], rows_affected: null, duration: 0 }; },
    execute: async (sql) => { sent.push(["execute", sql]); return null; },
    transaction: async (sqls) => { sent.push(["transaction", sqls]); },
    batchInsert: async (options) => { sent.push(["batchInsert", options]); },
    batchInsertPreview: async (options) => { sent.push(["batchInsertPreview", options]); return ""; },
    exportBatchInsert: async (path, options) => { sent.push(["exportBatchInsert", [path, options]]); return null; },
  };
  const client = new DatabaseClient(commands);
  void client.connect({ type, options: {} });
  return { client, sent };
}

const entry = { schema: "s", table: "t" };
const SQLITE_LIKE = [...sqliteStatementKinds, "Cloudflare D1", "Workers Analytics Engine"] as const;
const LIMIT_OFFSET = [...SQLITE_LIKE, ...postgresStatementKinds, ...mysqlStatementKinds, "Manticore Search", "DuckDB", ...clickhouseStatementKinds, "Databend", "Databricks", "BigQuery"] as const;

describe("defaultQuerySql", () => {
  it.each(expand<string>([
    [[...SQLITE_LIKE, "QuestDB"], 'SELECT * FROM "t" LIMIT 100;'],
    [["Manticore Search"], "SELECT * FROM `t` LIMIT 100;"],
    [[...postgresStatementKinds, "DuckDB", ...clickhouseStatementKinds, "Databend", ...prestoStatementKinds], 'SELECT * FROM "s"."t" LIMIT 100;'],
    [[...mysqlStatementKinds, "BigQuery", "Databricks"], "SELECT * FROM `s`.`t` LIMIT 100;"],
    [["MSSQL"], "SELECT TOP 100 * FROM [s].[t];"],
    [["R2 SQL"], "SELECT * FROM s.t LIMIT 100;"],
  ]))("%s", (kind, expected) => expect(clientFor(kind).client.defaultQuerySql(entry)).toBe(expected));
});

describe("queryTableSql", () => {
  // Page 3 of 100 rows, sorted descending by "id", with a condition and two columns.
  const page = { limit: 100, offset: 200 };
  it.each(expand<[string, string]>([
    [LIMIT_OFFSET, [" LIMIT 100 OFFSET 200;", ";"]],
    [prestoStatementKinds, [" OFFSET 200 LIMIT 100;", ";"]],
    [["QuestDB"], [" LIMIT 200,300;", ";"]],
    [["MSSQL"], [" OFFSET 200 ROWS FETCH NEXT 100 ROWS ONLY;", ";"]],
    [["R2 SQL"], [" LIMIT 100 OFFSET 200;", ";"]],
  ]))("%s", (kind, [paged, unpaged]) => {
    const { client } = clientFor(kind);
    const q = client.escape;
    const head = `SELECT ${q.id("id")}, ${q.id("name")} FROM ${q.entry(entry)} WHERE id > 1 ORDER BY ${q.id("id")} DESC`;
    expect(client.queryTableSql(entry, page, "id > 1", ["id", "name"], { name: "id", type: 1 })).toBe(head + paged);
    expect(client.queryTableSql(entry, null, "id > 1", ["id", "name"], { name: "id", type: 1 })).toBe(head + unpaged);
  });

  it("writes * and no WHERE or ORDER BY when there is nothing to add", () => {
    expect(clientFor("PostgreSQL").client.queryTableSql(entry, { limit: 10, offset: 0 }, "", null, null))
      .toBe('SELECT * FROM "s"."t" LIMIT 10 OFFSET 0;');
    expect(clientFor("PostgreSQL").client.queryTableSql(entry, null, "", null, { name: "a", type: 0 }))
      .toBe('SELECT * FROM "s"."t" ORDER BY "a" ASC;');
  });

  it("orders by (SELECT NULL) on MSSQL without a sort, paged or not", () => {
    const { client } = clientFor("MSSQL");
    expect(client.queryTableSql(entry, { limit: 100, offset: 200 }, "", null, null))
      .toBe("SELECT * FROM [s].[t] ORDER BY (SELECT NULL) OFFSET 200 ROWS FETCH NEXT 100 ROWS ONLY;");
    expect(client.queryTableSql(entry, null, "", null, null)).toBe("SELECT * FROM [s].[t] ORDER BY (SELECT NULL);");
  });

  it("leaves the OFFSET out of R2 SQL's first page", () => {
    expect(clientFor("R2 SQL").client.queryTableSql(entry, { limit: 50, offset: 0 }, "", null, null)).toBe("SELECT * FROM s.t LIMIT 50;");
  });

  it.each([-1, 1.5, Number.NaN])("refuses the page position %s", (offset) => {
    expect(() => clientFor("SQLite").client.queryTableSql(entry, { limit: 10, offset }, "", null, null)).toThrow(/page position/);
  });
});

describe("tableRowsCount", () => {
  it.each(expand<string>([
    [[...sqliteStatementKinds, "Cloudflare D1", "QuestDB"], 'SELECT COUNT(*) AS count FROM "t" WHERE a = 1;'],
    [["Workers Analytics Engine"], 'SELECT COUNT() AS count FROM "t" WHERE a = 1;'],
    [["Manticore Search"], "SELECT COUNT(*) AS count FROM `t` WHERE a = 1;"],
    [[...postgresStatementKinds, "DuckDB", ...clickhouseStatementKinds, "Databend", ...prestoStatementKinds], 'SELECT COUNT(*) AS count FROM "s"."t" WHERE a = 1;'],
    [[...mysqlStatementKinds, "BigQuery", "Databricks"], "SELECT COUNT(*) AS count FROM `s`.`t` WHERE a = 1;"],
    [["MSSQL"], "SELECT COUNT(*) AS count FROM [s].[t] WHERE a = 1;"],
    [["R2 SQL"], "SELECT COUNT(*) AS count FROM s.t WHERE a = 1;"],
  ]))("%s", async (kind, expected) => {
    const { client, sent } = clientFor(kind, [[7]]);
    await expect(client.tableRowsCount("s", "t", "a = 1")).resolves.toBe(7);
    expect(sent.at(-1)).toEqual(["select", expected]);
  });

  it.each<[string, unknown, number]>([["a 64-bit integer", 12n, 12], ["a numeric text", "42", 42], ["a number", 3, 3]])(
    "converts %s", async (_name, cell, expected) => {
      await expect(clientFor("SQLite", [[cell]]).client.tableRowsCount("main", "t", "")).resolves.toBe(expected);
    });
});

describe("filters and search", () => {
  const { client } = clientFor("PostgreSQL");
  it.each<[number, unknown, string]>([
    [0, null, '"c" IS NULL'], [1, null, '"c" IS NOT NULL'], [2, 5, '"c" = 5'], [3, "5", "\"c\" != '5'"],
    [4, 1, '"c" > 1'], [5, 1, '"c" >= 1'], [6, 1, '"c" < 1'], [7, 1, '"c" <= 1'],
  ])("filter %i", (type, value, expected) => {
    expect(client.tableFilterSQL("c", { type: type as 0, value: value as null })).toBe(expected);
  });

  it("search uses IS NULL for null and the value rule otherwise", () => {
    expect(client.whereSearchSQL("c", null)).toBe('"c" IS NULL');
    expect(client.whereSearchSQL("c", "x")).toBe("\"c\" = 'x'");
  });
});

describe("row edits", () => {
  it.each(expand<[string, string]>([
    [[...SQLITE_LIKE, "QuestDB"], ['"t"', "UPDATE"]],
    [["Manticore Search"], ["`t`", "UPDATE"]],
    [[...postgresStatementKinds, "DuckDB", "Databend", ...prestoStatementKinds], ['"s"."t"', "UPDATE"]],
    [clickhouseStatementKinds, ['"s"."t"', "ALTER"]],
    [[...mysqlStatementKinds, "BigQuery", "Databricks"], ["`s`.`t`", "UPDATE"]],
    [["MSSQL"], ["[s].[t]", "UPDATE"]],
    [["R2 SQL"], ["s.t", "UPDATE"]],
  ]))("update on %s", (kind, [table, form]) => {
    const { client } = clientFor(kind);
    const q = client.escape;
    const set = `${q.id("a")} = ${q.value("x")}, ${q.id("b")} = DEFAULT, ${q.id("c")} = now()`;
    const where = `${q.id("id")} = 1 AND ${q.id("k")} IS NULL`;
    const sql = client.updateTableRowSql(entry, { a: { value: "x", raw: false }, b: DefaultKeyword, c: { value: "now()", raw: true } },
      [{ column: "id", value: 1 }, { column: "k", value: null }]);
    expect(sql).toBe(form === "ALTER" ? `ALTER TABLE ${table} UPDATE ${set} WHERE ${where};` : `UPDATE ${table} SET ${set} WHERE ${where};`);
  });

  it("delete: single-column keys unparenthesised, composite keys in parentheses", () => {
    const { client } = clientFor("PostgreSQL");
    expect(client.deleteTableRowsSQL(entry, [[{ column: "id", value: 1 }], [{ column: "id", value: 2 }]]))
      .toBe('DELETE FROM "s"."t" WHERE "id" = 1 OR "id" = 2;');
    expect(client.deleteTableRowsSQL(entry, [[{ column: "a", value: 1 }, { column: "b", value: "x" }], [{ column: "a", value: 2 }, { column: "b", value: null }]]))
      .toBe('DELETE FROM "s"."t" WHERE ("a" = 1 AND "b" = \'x\') OR ("a" = 2 AND "b" IS NULL);');
  });

  it("refuses row statements that identify no row rather than reaching the whole table", () => {
    const { client } = clientFor("SQLite");
    expect(() => client.deleteTableRowsSQL(entry, [])).toThrow();
    expect(() => client.deleteTableRowsSQL(entry, [[]])).toThrow();
    expect(() => client.updateTableRowSql(entry, { a: null }, [])).toThrow();
  });

  it.each(expand<string>([
    [[...SQLITE_LIKE, "QuestDB"], 'INSERT INTO "t" DEFAULT VALUES;'],
    [[...postgresStatementKinds, "DuckDB", ...clickhouseStatementKinds, "Databend", ...prestoStatementKinds], 'INSERT INTO "s"."t" DEFAULT VALUES;'],
    [["MSSQL"], "INSERT INTO [s].[t] DEFAULT VALUES;"],
    [["BigQuery"], "INSERT INTO `s`.`t` DEFAULT VALUES;"],
    [["R2 SQL"], "INSERT INTO s.t DEFAULT VALUES;"],
    [mysqlStatementKinds, "INSERT INTO `s`.`t` VALUES();"],
    [["Manticore Search"], "INSERT INTO `t` VALUES();"],
    [["Databricks"], "INSERT INTO `s`.`t` VALUES (DEFAULT);"],
  ]))("insert of no values on %s", (kind, expected) => {
    expect(clientFor(kind).client.insertRowSql(entry, {})).toBe(expected);
  });

  it("leaves DEFAULT columns out of the INSERT where VALUES has no DEFAULT (SQLite family, D1)", () => {
    for (const kind of [...sqliteStatementKinds, "Cloudflare D1"] as const) {
      const { client } = clientFor(kind);
      expect(client.insertRowSql(entry, { a: { value: 1, raw: false }, c: DefaultKeyword })).toBe('INSERT INTO "t" ("a") VALUES (1);');
      expect(client.insertRowSql(entry, { c: DefaultKeyword })).toBe('INSERT INTO "t" DEFAULT VALUES;');
    }
  });

  it("insert of values joins with a bare comma; copying rows with comma, space and line feeds", () => {
    expect(clientFor("DuckDB").client.insertRowSql(entry, { a: { value: 1, raw: false }, b: null, c: DefaultKeyword }))
      .toBe('INSERT INTO "s"."t" ("a","b","c") VALUES (1,NULL,DEFAULT);');
    const { client } = clientFor("SQLite");
    expect(client.insertRowsSql(entry, { columns: [{ name: "a" }, { name: "b" }, { name: "c" }], rows: [[null, "x", new Uint8Array([255])], [1, "y", null]] }))
      .toBe('INSERT INTO "t" ("a", "b", "c") VALUES\n(NULL, \'x\', X\'ff\'),\n(1, \'y\', NULL);');
  });
});
