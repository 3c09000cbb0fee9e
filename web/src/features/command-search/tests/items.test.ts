import { describe, expect, it } from "vitest";
import { CommandItemType as T, commandItems, isSystemSchema, moveSelection, systemSchemasLast } from "../items";

const features = (on: boolean) => ({ multipleSchemas: true, duplicateTable: true, functions: on, extensions: on, triggers: on });
const connections = [{ cid: "1", name: "Local", config: { type: "PostgreSQL" } }];

describe("command search entries", () => {
  it("a SQL connection lists actions, connections, tables schema by schema, then saved queries", () => {
    const items = commandItems({
      isKv: false, features: features(true), connections,
      tables: { public: [{ name: "users", type: "table" }, { name: "v", type: "view" }], audit: [{ name: "log", type: "table" }] },
      queries: [{ qid: "q", name: "Report" }],
    });
    expect(items.map((i) => i.type)).toEqual([T.NewQuery, T.NewTable, T.AiAssistant, T.ManageConnection, T.Reconnect, T.Dashboard, T.SchemaManager,
      T.FunctionManager, T.TriggerManager, T.ExtensionManager, T.BackupDatabase, T.Connection, T.Table, T.Table, T.Table, T.Query]);
    expect(items.slice(11).map((i) => i.title)).toEqual(["Connect to: Local", "public.users", "public.v", "audit.log", "Report"]);
  });

  it("omits the managers a kind lacks, and a key-value connection has its own short list", () => {
    const sql = commandItems({ isKv: false, features: features(false), connections: [], tables: undefined, queries: undefined });
    expect(sql.map((i) => i.title)).toEqual(["New Query", "New Table", "AI Assistant", "Manage Connections", "Reconnect", "Dashboard", "Schema Manager", "Backup Database"]);
    const kv = commandItems({ isKv: true, features: features(true), connections, tables: { a: [] }, queries: [] });
    expect(kv.map((i) => i.type)).toEqual([T.KeyConsole, T.AiAssistant, T.ManageConnection, T.Reconnect, T.BackupDatabase, T.Connection]);
  });

  it.each([
    [null, 5, "ArrowDown", 0], [null, 5, "ArrowUp", 4], [0, 5, "ArrowUp", 0], [4, 5, "ArrowDown", 4], [2, 5, "ArrowUp", 1], [null, 0, "ArrowDown", null],
  ] as const)("from %j of %d, %s selects %j", (from, count, key, to) => expect(moveSelection(from, count, key)).toBe(to));

  it("puts the tables of system schemas after everything else, each part in its own order", () => {
    const items = commandItems({
      isKv: false, features: features(false), connections: [],
      tables: { information_schema: [{ name: "role_column_grants", type: "view" }], pg_catalog: [{ name: "pg_class", type: "table" }], public: [{ name: "orders", type: "table" }] },
      queries: [{ qid: "q", name: "Orders report" }],
    });
    const titles = systemSchemasLast(items).map((i) => i.title);
    expect(titles.slice(-4)).toEqual(["public.orders", "Orders report", "information_schema.role_column_grants", "pg_catalog.pg_class"]);
    // as the matcher might answer "orders": a scattered match first
    const matched = [items.find((i) => i.title.startsWith("information_schema"))!, items.find((i) => i.title === "public.orders")!];
    expect(systemSchemasLast(matched).map((i) => i.title)).toEqual(["public.orders", "information_schema.role_column_grants"]);
  });

  it.each([["information_schema", true], ["INFORMATION_SCHEMA", true], ["pg_catalog", true], ["pg_temp_3", true], ["mysql", true],
    ["public", false], ["app", false], ["pg_stuff", false]] as const)("schema %s is a system schema: %s", (schema, want) => expect(isSystemSchema(schema)).toBe(want));
});
