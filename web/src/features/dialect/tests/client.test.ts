import { describe, expect, it } from "vitest";
import { DatabaseClient, type SqlCommands } from "../client";
import { allConnectionTypes, databaseTypes } from "../kinds";
import { defaultSchemaOf, schemaOptions } from "../schemas";
import { expand } from "./by-kind";
import { knownKinds, knownSqlKinds } from "../../kinds/tests/known-kinds";

function recordingClient() {
  const sent: [string, unknown][] = [];
  const record = (name: string) => async (...args: unknown[]) => { sent.push([name, args.length === 1 ? args[0] : args]); return null as never; };
  const commands = {
    connect: record("connect"), select: record("select"), query: record("query"), execute: record("execute"),
    transaction: record("transaction"), batchInsert: record("batchInsert"), batchInsertPreview: record("batchInsertPreview"),
    exportBatchInsert: record("exportBatchInsert"),
  } as SqlCommands;
  return { client: new DatabaseClient(commands), sent };
}

describe("DatabaseClient", () => {
  it("starts as SQLite and switches quoting at connect, before the command answers", () => {
    const { client, sent } = recordingClient();
    expect(client.type).toBe("SQLite");
    expect(client.escape.id("x")).toBe('"x"');
    void client.connect({ type: "MySQL", options: { database: "d" } });
    expect(client.type).toBe("MySQL");
    expect(client.escape.id("x")).toBe("`x`");
    expect(sent).toEqual([["connect", { type: "MySQL", options: { database: "d" } }]]);
  });

  it("passes the batch-insert options with the entry and column names quoted, and the kind to preview and export", async () => {
    const { client, sent } = recordingClient();
    await client.connect({ type: "PostgreSQL", options: {} });
    const columns = [{ name: 'we"ird', generator: "uuid" }];
    await client.batchInsert({ schema: "public", table: "t" }, columns, 10);
    await client.batchInsertPreview({ schema: "public", table: "t" }, columns, 10);
    await client.exportBatchInsert("/tmp/x.sql", { schema: "public", table: "t" }, columns, 10);
    const options = { entry: '"public"."t"', columns: [{ name: '"we""ird"', generator: "uuid" }], count: 10 };
    expect(sent.slice(1)).toEqual([["batchInsert", options], ["batchInsertPreview", [options, "PostgreSQL"]], ["exportBatchInsert", ["/tmp/x.sql", options, "PostgreSQL"]]]);
  });

  it("answers features and predicates for the kind", async () => {
    const { client } = recordingClient();
    expect(client.features).toEqual({ multipleSchemas: false, duplicateTable: true, functions: false, extensions: false, triggers: true });
    expect(client.allowDeleteTableTypes()).toEqual(["Delete", "Drop"]);
    await client.connect({ type: "PGlite", options: {} });
    expect(client.allowSwitchDatabase()).toBe(false);
    expect(client.allowRenameIndex()).toBe(true);
    await client.connect({ type: "QuestDB", options: {} });
    expect(client.allowDeleteTableTypes()).toEqual(["Truncate", "Drop"]);
    expect(client.escapeBytes(new Uint8Array([0, 255]))).toBe("0x00ff");
  });
});

describe("kinds", () => {
  it("has every SQL kind and every kind in the menu, each once", () => {
    for (const k of knownSqlKinds) expect(databaseTypes).toContain(k);
    expect(new Set(databaseTypes).size).toBe(databaseTypes.length);
    expect(new Set(allConnectionTypes).size).toBe(allConnectionTypes.length);
    for (const k of knownKinds) expect(allConnectionTypes).toContain(k);
    for (const k of databaseTypes) expect(allConnectionTypes).toContain(k);
  });
});

describe("default schema", () => {
  it.each(expand<[Record<string, unknown>, string][]>([
    [["SQLite", "SQLCipher", "Turso", "Rqlite", "Korvanta", "Cloudflare D1", "DuckDB", "Workers Analytics Engine", "QuestDB"], [[{}, "main"]]],
    [["PostgreSQL", "PGlite", "CockroachDB"], [[{ database: "x" }, "public"]]],
    [["MySQL", "MariaDB"], [[{ database: "shop" }, "shop"], [{}, ""], [{ database: "" }, ""]]],
    [["Manticore Search"], [[{}, "Manticore"]]],
    [["ClickHouse", "chDB", "Databend"], [[{ database: "logs" }, "logs"], [{ database: "" }, "default"]]],
    [["MSSQL"], [[{ database: "x" }, "dbo"]]],
    [["BigQuery"], [[{ dataset: "ds" }, "ds"], [{}, ""]]],
    [["Presto", "Trino"], [[{ schema: "tpch" }, "tpch"]]],
    [["Databricks"], [[{ schema: "bronze" }, "bronze"], [{}, "default"], [{ schema: "" }, ""]]],
    [["R2 SQL"], [[{}, "default"]]],
  ]))("%s", (type, cases) => {
    for (const [options, expected] of cases) expect(defaultSchemaOf({ type, options })).toBe(expected);
  });

  it("moves the default schema to the front of the picker", () => {
    expect(schemaOptions(new Map([["a", []], ["public", []], ["b", []]]), "public").map((o) => o.value)).toEqual(["public", "a", "b"]);
    expect(schemaOptions({ a: [], b: [] }, "zzz")).toEqual([{ name: "a", value: "a" }, { name: "b", value: "b" }]);
  });
});
