import { afterAll, describe, expect, it } from "vitest";
import { SqlEscaper } from "../../dialect/escaper";
import type { DatabaseType } from "../../dialect/kinds";
import type { CatalogSource } from "../../catalog";
import { expand } from "../../dialect/tests/by-kind";
import { clickhouseStatementKinds, mysqlStatementKinds, postgresStatementKinds, prestoStatementKinds, sqliteStatementKinds } from "../../kinds/families";
import { openDuckdb, openPglite, openPostgres, openSqlite, pgPeer, type Engine } from "../../dialect/tests/engines";
import { buildCompletionItems, completionItems, itemsOf, readCompletionSources } from "../completion";
import { databaseDataTypes, databaseFunctions, databaseKeywords, databaseStruct, foldStruct } from "../editor-words";
import { structSource } from "../by-kind";

function fake(type: DatabaseType, answer: (sql: string) => unknown[][] = () => []) {
  const sent: string[] = [];
  const source: CatalogSource = {
    type, escape: new SqlEscaper(type),
    select: async (sql) => { sent.push(sql); return answer(sql); },
  };
  return { source, sent };
}

describe("completion items", () => {
  it("come in the fixed order of kinds with their details and item kinds; a missing list adds nothing", () => {
    const items = buildCompletionItems({
      struct: { schemas: ["public"], tables: ["orders"], views: ["v"], indexs: ["orders_pkey"], columns: ["id"] },
      keywords: ["SELECT", "GROUP BY"], functions: null, dataTypes: ["double precision"],
    });
    expect(items).toEqual([
      { label: "public", detail: "Schema", kind: "Struct" },
      { label: "orders", detail: "Table", kind: "Field" },
      { label: "v", detail: "View", kind: "Field" },
      { label: "orders_pkey", detail: "Index", kind: "Index" },
      { label: "id", detail: "Column", kind: "Field" },
      { label: "SELECT", detail: "Keyword", kind: "Keyword" },
      // Multi-word entries are offered exactly as written.
      { label: "GROUP BY", detail: "Keyword", kind: "Keyword" },
      { label: "double precision", detail: "Data Type", kind: "Value" },
    ]);
  });

  it("a failed structure statement leaves the words; the MSSQL function list keeps SCHEMA_NAME twice", async () => {
    const { source } = fake("MSSQL", (sql) => { if (sql.includes("sys.indexes")) throw "permission denied"; return []; });
    const items = await completionItems(source);
    expect(items.some((i) => i.detail === "Table")).toBe(false);
    expect(items.filter((i) => i.label === "SCHEMA_NAME" && i.kind === "Function")).toHaveLength(2);
    expect(items.some((i) => i.label === "WITHIN GROUP" && i.kind === "Keyword")).toBe(true);
  });

  it("one read of the lists serves the items and the tokenizer's words: each statement is sent once", async () => {
    const { source, sent } = fake("PostgreSQL", (sql) => (/proname/i.test(sql) ? [["abs"], ["abs"], ["lower"]] : []));
    const reads = readCompletionSources(source);
    const [items, functions] = await Promise.all([itemsOf(reads), reads.functions]);
    expect(items.filter((i) => i.kind === "Function").map((i) => i.label)).toEqual(functions);
    expect(functions).toContain("lower");
    expect(new Set(sent).size).toBe(sent.length);
  });

  it("CockroachDB offers double precision as one data type", async () => {
    expect(await databaseDataTypes(fake("CockroachDB").source)).toContain("double precision");
  });
});

describe("structure rows", () => {
  it("fold by kind in row order; unknown kinds and prototype names are dropped", () => {
    expect(foldStruct([["table", "a"], ["column", "x"], ["view", "v"], ["table", "b"], ["trigger", "t"], ["constructor", "c"], ["index", "i"], ["schema", "s"]]))
      .toEqual({ schemas: ["s"], tables: ["a", "b"], views: ["v"], indexs: ["i"], columns: ["x"] });
  });

  it.each(expand<string>([
    [sqliteStatementKinds, "pragma_table_info(m.name)"],
    [postgresStatementKinds, "FROM pg_indexes"],
    [mysqlStatementKinds, "INFORMATION_SCHEMA.STATISTICS"],
    [clickhouseStatementKinds, "NOT LIKE 'CurrentMetric_%'"],
    [prestoStatementKinds, "if(table_type = 'VIEW'"],
    [["Databend", "Databricks"], "if(table_type = 'VIEW'"],
    [["DuckDB"], "duckdb_indexes()"],
    [["MSSQL"], "sys.indexes"],
    [["QuestDB"], "SELECT DISTINCT 'table', table_name"],
    [["BigQuery"], "SEARCH_INDEXES"],
    [["Cloudflare D1"], "_cf_KV"],
    [["Workers Analytics Engine"], "SHOW TABLES"],
    [["R2 SQL"], "SHOW NAMESPACES;"],
    [["Manticore Search"], "SHOW TABLES"],
  ]))("%s reads its structure with its statement", async (kind, fragment) => {
    const { source, sent } = fake(kind, (sql) => (sql === "SHOW NAMESPACES;" || sql.startsWith("__VELMORINE") ? [["ns", "ns"]] : []));
    await databaseStruct(source);
    expect(sent.join("\n")).toContain(fragment);
    if (structSource[kind].from === "rows") expect(sent).toHaveLength(1);
  });

  it("Cloudflare D1 merges the column lists that succeed and skips the failed ones", async () => {
    const { source } = fake("Cloudflare D1", (sql) => {
      if (sql.startsWith("SELECT type")) return [["table", "a"], ["table", "b"], ["table", "c"], ["index", "i"]];
      if (sql.includes('"b"')) throw "no such table";
      return [["id"], [sql.includes('"a"') ? "x" : "y"]];
    });
    expect(await databaseStruct(source)).toEqual({ schemas: [], tables: ["a", "b", "c"], views: [], indexs: ["i"], columns: ["id", "x", "y"] });
  });

  it("BigQuery: datasets are schemas, names from every dataset once", async () => {
    const { source, sent } = fake("BigQuery", (sql) => (sql.startsWith("__VELMORINE") ? [["", "d1"], ["", "d2"]] : [["table", "t"], ["column", "c"]]));
    expect(await databaseStruct(source)).toEqual({ schemas: ["d1", "d2"], tables: ["t"], views: [], indexs: [], columns: ["c"] });
    expect(sent.filter((s) => s.includes("`d2`.INFORMATION_SCHEMA.TABLES"))).toHaveLength(1);
  });
});

describe("words from the connection", () => {
  it("SQLite functions keep names that begin with a letter or digit", async () => {
    const { source } = fake("SQLite", () => [["abs"], ["->>"], ["3d"], ["_x"]]);
    expect(await databaseFunctions(source)).toEqual(["abs", "3d"]);
  });
  it("Trino lists each function once, in the order of first appearance", async () => {
    const { source } = fake("Trino", () => [["abs"], ["lower"], ["abs"]]);
    expect(await databaseFunctions(source)).toEqual(["abs", "lower"]);
  });
  it("MySQL: the stored list, then the server's routines", async () => {
    const { source, sent } = fake("MySQL", () => [["my_fn"]]);
    const list = await databaseFunctions(source);
    expect(list[0]).toBe("ABS");
    expect(list.at(-1)).toBe("my_fn");
    expect(sent[0]).toContain("INFORMATION_SCHEMA.ROUTINES where routine_type = 'FUNCTION'");
  });
  it("DuckDB keywords: the common list, then the engine's", async () => {
    const { source } = fake("DuckDB", () => [["SELECT"]]);
    const list = await databaseKeywords(source);
    expect(list[0]).toBe("ADD COLUMN");
    expect(list.at(-1)).toBe("SELECT");
  });
  it("Turso types: the pragma's names cut before '(', or the stored list when it fails or is empty", async () => {
    expect(await databaseDataTypes(fake("Turso", () => [["varchar(10)"], ["int"]]).source)).toEqual(["varchar", "int"]);
    expect(await databaseDataTypes(fake("Turso", () => []).source)).toEqual(["integer", "text", "blob", "real"]);
    expect(await databaseDataTypes(fake("Turso", () => { throw "no such pragma"; }).source)).toEqual(["integer", "text", "blob", "real"]);
  });
});

// The statements themselves, on the engines that run here.
describe("on real engines", () => {
  const opened: Engine[] = [];
  afterAll(async () => { for (const e of opened) await e.close(); });
  const source = (type: DatabaseType, e: Engine): CatalogSource => ({ type, escape: new SqlEscaper(type), select: (sql) => e.run(sql) });
  const engines: [DatabaseType, () => Promise<Engine>, string][] = [
    ["SQLite", openSqlite, "CREATE TABLE ed_orders (ed_id INTEGER, ed_note TEXT); CREATE INDEX ed_idx ON ed_orders (ed_id); CREATE VIEW ed_view AS SELECT 1 AS ed_v;"],
    ["PGlite", openPglite, "CREATE TABLE ed_orders (ed_id int, ed_note text); CREATE INDEX ed_idx ON ed_orders (ed_id); CREATE VIEW ed_view AS SELECT 1 AS ed_v;"],
    ["DuckDB", openDuckdb, "CREATE TABLE ed_orders (ed_id INTEGER, ed_note TEXT); CREATE INDEX ed_idx ON ed_orders (ed_id); CREATE VIEW ed_view AS SELECT 1 AS ed_v;"],
  ];
  it.each(engines)("%s: structure, keywords, functions and types come back", async (kind, open, setup) => {
    const e = await open();
    opened.push(e);
    for (const sql of setup.split(";").filter((s) => s.trim())) await e.run(sql);
    const s = source(kind, e);
    const struct = await databaseStruct(s);
    expect(struct.tables).toContain("ed_orders");
    expect(struct.views).toContain("ed_view");
    expect(struct.indexs).toContain("ed_idx");
    expect(struct.columns).toEqual(expect.arrayContaining(["ed_id", "ed_note"]));
    expect((await databaseFunctions(s)).length).toBeGreaterThan(20);
    expect((await databaseKeywords(s)).length).toBeGreaterThan(50);
    expect((await databaseDataTypes(s)).length).toBeGreaterThan(3);
  }, 60_000);
  it.skipIf(!pgPeer)("the PostgreSQL peer: its schemas, tables and columns", async () => {
    const e = await openPostgres();
    opened.push(e);
    const table = `ed_peer_${process.pid}`;
    await e.run(`CREATE TABLE ${table} (ed_peer_col int)`);
    try {
      const struct = await databaseStruct(source("PostgreSQL", e));
      expect(struct.schemas).toContain("public");
      expect(struct.tables).toContain(table);
      expect(struct.columns).toContain("ed_peer_col");
      expect(await databaseFunctions(source("PostgreSQL", e))).toContain("lower");
    } finally {
      await e.run(`DROP TABLE ${table}`);
    }
  }, 60_000);
});
