import { afterAll, describe, expect, it } from "vitest";
import { SqlEscaper } from "../../dialect/escaper";
import { databaseTypes, type DatabaseType } from "../../dialect/kinds";
import { databases, flag, foldJoinedTables, schemas, tableColumnsInfo, tables, type CatalogSource } from "../catalog";
import { schemaTables } from "../schema-tables";
import { BIGQUERY_DATASETS } from "../../kinds/rows/catalog-statements";
import { mariadbServer, openDuckdb, openMariadb, openPglite, openPostgres, openSqlite, pgPeer, type Engine } from "../../dialect/tests/engines";

function fake(type: DatabaseType, answer: (sql: string) => unknown[][] = () => []) {
  const sent: string[] = [];
  const source: CatalogSource = { type, escape: new SqlEscaper(type), select: async (sql) => { sent.push(sql); return answer(sql); } };
  return { source, sent };
}

describe("row folding", () => {
  it.each<[unknown, boolean]>([[0, false], [0n, false], ["0", false], [false, false], [null, false], [1, true], [1n, true], ["1", true], [true, true], ["YES", true]])(
    "flag %s is %s", (cell, expected) => expect(flag(cell)).toBe(expected));

  it("Workers Analytics Engine has the 44 fixed dataset columns, without a statement", async () => {
    const { source, sent } = fake("Workers Analytics Engine");
    const cols = await tableColumnsInfo(source, "Dataset", "t");
    expect(cols).toHaveLength(44);
    expect(cols[2]).toEqual({ name: "_sample_interval", datatype: "integer", notNull: false, defaultValue: null, primaryKey: false });
    expect(cols.at(-1)!.name).toBe("double20");
    expect(sent).toEqual([]);
  });

  it("R2 SQL reads DESCRIBE, not-null only for the text true; MSSQL looks constraints up quoted; BigQuery keys only from primary keys", async () => {
    const r2 = fake("R2 SQL", () => [["a", "Int64", "true"], ["b", "Utf8", "false"]]);
    expect(await tableColumnsInfo(r2.source, "ns", "t")).toEqual([
      { name: "a", datatype: "Int64", notNull: true, defaultValue: null, primaryKey: false },
      { name: "b", datatype: "Utf8", notNull: false, defaultValue: null, primaryKey: false }]);
    expect(r2.sent).toEqual(["DESCRIBE ns.t;"]);
    const ms = fake("MSSQL");
    await tableColumnsInfo(ms.source, "dbo", "t");
    expect(ms.sent[0]).toContain("OBJECT_ID(QUOTENAME(p.CONSTRAINT_SCHEMA) + '.' + QUOTENAME(p.CONSTRAINT_NAME))");
    expect(ms.sent[0]).toContain("c.table_schema = N'dbo' AND c.table_name = N't'");
    const bq = fake("BigQuery");
    await tableColumnsInfo(bq.source, "ds", "t");
    expect(bq.sent[0]).toContain("WHERE t.constraint_type = 'PRIMARY KEY'");
  });

  it("keeps schemas without tables, in the order they first arrive", () => {
    expect(foldJoinedTables([["b", null, "table"], ["a", "t", "table"], ["a", "v", "view"], ["__proto__", "x", "table"]]))
      .toEqual(JSON.parse('{"b":[],"a":[{"name":"t","type":"table"},{"name":"v","type":"view"}],"__proto__":[{"name":"x","type":"table"}]}'));
    expect(Object.keys(foldJoinedTables([["z", null, null], ["a", null, null]]))).toEqual(["z", "a"]);
  });

  it("answers nothing, or empty lists, without a statement where the kind has none", async () => {
    for (const type of databaseTypes) {
      const { source, sent } = fake(type, () => [["cur", "x"]]);
      const list = await databases(source);
      expect(list === undefined ? sent : list).toEqual(list === undefined ? [] : { current: "cur", items: ["x"] });
    }
    const { source, sent } = fake("SQLite");
    expect(await schemas(source)).toEqual({ currentSchema: "", schemas: [] });
    expect(sent).toEqual([]);
  });

  it("R2 SQL lists the tables of every namespace", async () => {
    const { source, sent } = fake("R2 SQL", (sql) => (sql === "SHOW NAMESPACES;" ? [["ns1"], ["ns2"]] : sql.includes("ns1") ? [["a"]] : []));
    expect(await tables(source)).toEqual({ ns1: [{ name: "a", type: "table" }], ns2: [] });
    expect(sent).toEqual(["SHOW NAMESPACES;", "SHOW TABLES IN ns1;", "SHOW TABLES IN ns2;"]);
  });

  it("BigQuery asks the back end for its datasets, then reads each dataset's tables", async () => {
    const { source, sent } = fake("BigQuery", (sql) => (sql === BIGQUERY_DATASETS ? [["", "d`s"]] : [["t", "view"]]));
    expect(await tables(source)).toEqual({ "d`s": [{ name: "t", type: "view" }] });
    expect(sent[1]).toBe("SELECT table_name, IF(table_type = 'VIEW', 'view', 'table') FROM `d``s`.INFORMATION_SCHEMA.TABLES ORDER BY table_name;");
    expect(BIGQUERY_DATASETS.slice(0, 53)).toHaveLength(53);
  });
});

// The same catalog on every engine that runs here: a table, a view, and (where
// the engine has schemas) an awkwardly named schema and an empty one.
interface Target { name: string; type: DatabaseType; open: () => Promise<Engine>; setup: string[]; teardown: string[]; expect: (map: Record<string, unknown>) => void }

const pgSetup = (s: string) => [
  `CREATE SCHEMA "${s} a""b"`, `CREATE SCHEMA "${s} empty"`,
  `CREATE TABLE "${s} a""b"."t" (id int)`, `CREATE VIEW "${s} a""b"."v" AS SELECT 1 AS one`,
];
const pgExpect = (s: string) => (map: Record<string, unknown>) => {
  expect(map[`${s} a"b`]).toEqual([{ name: "t", type: "table" }, { name: "v", type: "view" }]);
  expect(map[`${s} empty`]).toEqual([]);
};
const run = `cat${process.pid}`;
const mariadb = mariadbServer();
afterAll(() => mariadb?.stop());

const targets: { target: Target; available: boolean }[] = [
  { available: true, target: { name: "SQLite", type: "SQLite", open: openSqlite, teardown: [],
    setup: ["CREATE TABLE b (id)", "CREATE TABLE a (id)", "CREATE VIEW v AS SELECT 1"],
    expect: (map) => expect(map).toEqual({ main: [{ name: "a", type: "table" }, { name: "b", type: "table" }, { name: "v", type: "view" }] }) } },
  { available: true, target: { name: "PGlite", type: "PGlite", open: openPglite, setup: pgSetup(run), teardown: [], expect: pgExpect(run) } },
  { available: pgPeer !== null, target: { name: "PostgreSQL peer", type: "PostgreSQL", open: openPostgres, setup: pgSetup(run),
    teardown: [`DROP SCHEMA "${run} a""b" CASCADE`, `DROP SCHEMA "${run} empty"`], expect: pgExpect(run) } },
  { available: true, target: { name: "DuckDB", type: "DuckDB", open: openDuckdb, setup: pgSetup(run), teardown: [], expect: pgExpect(run) } },
  { available: mariadb !== null, target: { name: "MariaDB", type: "MariaDB", open: () => openMariadb(mariadb!),
    setup: [`CREATE DATABASE \`${run} a"b\``, `CREATE DATABASE \`${run} empty\``, `CREATE TABLE \`${run} a"b\`.t (id int)`, `CREATE VIEW \`${run} a"b\`.v AS SELECT 1 AS one`],
    teardown: [`DROP DATABASE \`${run} a"b\``, `DROP DATABASE \`${run} empty\``], expect: pgExpect(run) } },
];

const requirePeers = process.env.VELMORINE_REQUIRE_PEERS === "1";
describe.each(targets)("catalog on $target.name", ({ target, available }) => {
  it.runIf(available || requirePeers)("folds databases, schemas and tables", async () => {
    if (!available) throw new Error(`${target.name} is not running`);
    const db = await target.open();
    try {
      for (const s of target.setup) await db.run(s);
      const source: CatalogSource = { type: target.type, escape: new SqlEscaper(target.type), select: (sql) => db.run(sql) };
      target.expect(await tables(source));
      if (target.type === "SQLite") {
        await db.run("CREATE TABLE k (a INTEGER NOT NULL DEFAULT 5, b TEXT, PRIMARY KEY (a))");
        expect(await tableColumnsInfo(source, "main", "k")).toEqual([
          { name: "a", datatype: "INTEGER", notNull: true, defaultValue: "5", primaryKey: true },
          { name: "b", datatype: "TEXT", notNull: false, defaultValue: null, primaryKey: false }]);
      } else {
        const schema = `${run} a"b`;
        const q = source.escape;
        await db.run(`CREATE TABLE ${q.entry({ schema, table: "k" })} (a integer NOT NULL DEFAULT 5, b text, PRIMARY KEY (a))`);
        const cols = await tableColumnsInfo(source, schema, "k");
        expect(cols.map((c) => [c.name, c.notNull, c.primaryKey, c.defaultValue?.replace(/'/g, "") ?? null]))
          // MariaDB writes "no default" as the text NULL; the default is passed on as the engine gives it.
          .toEqual([["a", true, true, "5"], ["b", false, false, target.type === "MariaDB" ? "NULL" : null]]);
        // The declared type with its length and precision, in the column list and in the schema's tables.
        await db.run(`CREATE TABLE ${q.entry({ schema, table: "typed" })} (c varchar(32), n numeric(10,2))`);
        const declared = (await tableColumnsInfo(source, schema, "typed")).map((c) => c.datatype.toLowerCase());
        const want = { PGlite: ["character varying(32)", "numeric(10,2)"], PostgreSQL: ["character varying(32)", "numeric(10,2)"],
          MariaDB: ["varchar(32)", "decimal(10,2)"], DuckDB: ["varchar", "decimal(10,2)"] }[target.type as string];
        expect(declared).toEqual(want);
        const inSchema = (await schemaTables(source, schema)).find((t) => t.tableName === "typed");
        if (inSchema) expect(inSchema.columns.map((c) => c.datatype.toLowerCase())).toEqual(want);
      }
      const list = await schemas(source);
      if (target.type !== "SQLite") expect(list.schemas).toContain(`${run} empty`);
      const dbs = await databases(source);
      if (target.type === "SQLite" || target.type === "DuckDB") expect(dbs).toBeUndefined();
      else expect(dbs!.items.length).toBeGreaterThan(0);
    } finally {
      for (const s of target.teardown) await db.run(s).catch(() => undefined);
      await db.close();
    }
    // PGlite compiles its WebAssembly first, which takes long on a busy machine.
  }, 240_000);
});
