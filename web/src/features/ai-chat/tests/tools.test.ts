import { describe, expect, test, vi } from "vitest";
import { seriesStats } from "../tools/chart-stats";
import { jsonSafe } from "../tools/json-safe";
import { buildTools, CHART_READONLY_ERROR, READONLY_ERROR, sampleLimit, type ToolContext } from "../tools/tools";

function context(over: Partial<ToolContext> = {}) {
  const client = {
    schemas: vi.fn(async () => ({ currentSchema: "public", schemas: ["public", "s"] })),
    schemaTables: vi.fn(async () => []),
    schemaForeignKeys: vi.fn(async () => [{ fromTable: "a", fromColumn: "b_id", toTable: "b", toColumn: "id" }]),
    tableColumnsInfo: vi.fn(async () => [{ name: "b_id", datatype: "int", notNull: false, defaultValue: null, primaryKey: false }]),
    foreignKeys: vi.fn(async () => ({ b_id: [{ toTable: { schema: "s", table: "b" }, toColumn: "id" }] })),
    tableIndexs: vi.fn(async () => [{ name: "ix", option: { unique: true, condition: null }, columns: [{ name: "b_id" }] }]),
    columnSamples: vi.fn(async (_e: unknown, columns: readonly string[]) => columns.map(() => ["x".repeat(100), 7n, new Uint8Array([1, 2])])),
    query: vi.fn(async () => ({ columns: [{ name: "n", datatype: "int" }, { name: "t", datatype: "text" }], rows: [[1, "a"], [2n, "b"]], rows_affected: null, duration: 3 })),
  };
  const ctx: ToolContext = { client: client as unknown as ToolContext["client"], multipleSchemas: true, readonly: false,
    statementReadonly: async (sql) => sql.startsWith("select"), autoApprove: () => ({}), random: () => 0.42, ...over };
  return { ctx, client, tools: buildTools(ctx) };
}

const run = (tools: ReturnType<typeof buildTools>["tools"], name: string, input: unknown) =>
  tools[name]!.execute!(input as never, { toolCallId: "1", messages: [] } as never);

describe("sample limit", () => {
  test.each([[0, 1], [50, 20], [undefined, 5], [3.6, 4], [Number.NaN, 5], [-4, 1], [Infinity, 20]])("%s gives %s", (given, want) => {
    expect(sampleLimit(given)).toBe(want);
  });

  test("samples: the clamped limit reaches the client, texts cut to 64, values JSON-safe", async () => {
    const { tools, client } = context();
    const out = await run(tools.tools, "getColumnSampleValues", { schemaName: "s", tableName: "t", columns: ["c"], limit: 50.7 });
    expect(client.columnSamples).toHaveBeenCalledWith({ schema: "s", table: "t" }, ["c"], 20);
    expect(out).toEqual({ c: ["x".repeat(64), 7, "[1,2]"] });
  });
});

describe("SQL tools", () => {
  test("runSQLQuery on a read-only connection refuses a write without running it", async () => {
    const { tools, client } = context({ readonly: true });
    await expect(run(tools.tools, "runSQLQuery", { sql: "update t set a = 1" })).rejects.toBe(READONLY_ERROR);
    expect(client.query).not.toHaveBeenCalled();
    expect(await run(tools.tools, "runSQLQuery", { sql: "select 1" })).toEqual({
      columns: [{ name: "n", datatype: "int" }, { name: "t", datatype: "text" }], rows: [[1, "a"], [2, "b"]], rows_affected: null, duration: 3 });
  });

  test("a statement the parser rejects counts as not read-only", async () => {
    const { tools } = context({ readonly: true, statementReadonly: () => Promise.reject("parse error") });
    await expect(run(tools.tools, "runSQLQuery", { sql: "select (" })).rejects.toBe(READONLY_ERROR);
    await expect(run(tools.tools, "generateChart", { sql: "select (", chartTitle: "", chartType: "bar", dimension: "t", series: [] })).rejects.toBe(CHART_READONLY_ERROR);
  });

  test("generateChart refuses writes on any connection and names a missing series", async () => {
    const { tools } = context();
    const chart = (sql: string, series: string[]) => run(tools.tools, "generateChart", { sql, chartTitle: "T", chartType: "bar", dimension: "t", series });
    await expect(chart("update t set a = 1", ["n"])).rejects.toBe(CHART_READONLY_ERROR);
    await expect(chart("select 1", ["nope"])).rejects.toBe('Series column "nope" not found in query result');
    expect(await chart("select 1", ["n"])).toEqual({ queryResult: { columns: expect.any(Array), rows: [[1, "a"], [2, "b"]] },
      series: [{ colorIndex: 42, min: 1, max: 2, avg: 1.5, sum: 3 }] });
  });

  test("table schema joins keys to their column and lists indexes", async () => {
    const { tools } = context();
    expect(await run(tools.tools, "getTableSchema", { schemaName: "s", tableName: "a" })).toEqual({
      columns: [{ name: "b_id", datatype: "int", notNull: false, defaultValue: null, primaryKey: false,
        foreignKeys: [{ referencedSchema: "s", referencedTable: "b", referencedColumn: "id" }] }],
      indexs: [{ indexName: "ix", unique: true, columns: ["b_id"] }],
    });
  });
});

describe("offered tools and approval", () => {
  test("one schema: five tools, no schemaName; several: six", () => {
    expect(Object.keys(context({ multipleSchemas: false }).tools.tools).sort()).toEqual(
      ["generateChart", "getColumnSampleValues", "getDatabaseSchema", "getTableSchema", "runSQLQuery"]);
    expect(Object.keys(context().tools.tools)).toContain("listDatabaseSchemas");
  });

  test("reading tools follow the map at call time; SQL tools always ask", () => {
    const map: Record<string, boolean> = {};
    const { tools } = context({ autoApprove: () => map });
    const status = (name: string) => {
      const rule = (tools.toolApproval as Record<string, unknown>)[name];
      return typeof rule === "function" ? rule() : rule;
    };
    expect(status("getTableSchema")).toBe("user-approval");
    map.getTableSchema = true;
    map.runSQLQuery = true;
    expect(status("getTableSchema")).toBe("not-applicable");
    expect(status("runSQLQuery")).toBe("user-approval");
  });
});

test("series figures: texts that are not numbers and empty results give N/A", () => {
  expect(seriesStats([["x"], ["1"]], 0, 1)).toEqual({ colorIndex: 1, min: "N/A", max: "N/A", avg: "N/A", sum: "N/A" });
  expect(seriesStats([], 0, 1).sum).toBe("N/A");
  expect(seriesStats([[null], [true], ["2.555"]], 0, 3)).toEqual({ colorIndex: 3, min: 0, max: 2.56, avg: 1.19, sum: 3.56 });
});

test("JSON-safe cells", () => {
  expect(jsonSafe(2n ** 60n)).toBe("1152921504606846976");
  expect(jsonSafe(-5n)).toBe(-5);
  expect(jsonSafe(new Uint8Array([0, 255]))).toBe("[0,255]");
});
