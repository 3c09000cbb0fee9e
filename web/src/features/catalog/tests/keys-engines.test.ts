// Keys, indexes, schema tables, routines, extensions and triggers read from
// real engines and folded into the pages' records: PostgreSQL and SQLite through
// the application's command table (velmorine-ipc), DuckDB and sql.js in
// process, MariaDB through its node driver (the peer, else a throwaway server).
import { afterAll, describe, expect, it } from "vitest";
import { SqlEscaper } from "../../dialect/escaper";
import type { DatabaseType } from "../../dialect/kinds";
import type { SqlQuoting } from "../../kinds/rows/values";
import { mariadbServer, openDuckdb, openMariadb, openSqlite, pgPeer, type Engine } from "../../dialect/tests/engines";
import { schemaTables, columnSamples } from "../schema-tables";
import { foreignKeys, reverseForeignKeys, schemaForeignKeys, schemaIndexs, tableIndexs } from "../keys";
import { extensions, schemaFunctions, schemaTriggers, setupExtension, type RoutineSource } from "../routines";
import { ipcAvailable, openIpc, pgPeerConfig, sqliteMemoryConfig } from "./ipc-engine";

const requirePeers = process.env.VELMORINE_REQUIRE_PEERS === "1";
const run = `k${process.pid}`;

function sourceOf(type: DatabaseType, db: Engine & { execute?: (sql: string) => Promise<void> }): RoutineSource {
  return {
    type, escape: new SqlEscaper(type), select: (sql) => db.run(sql),
    execute: async (sql) => { if (db.execute) await db.execute(sql); else await db.run(sql); return null; },
  };
}
const ref = (schema: string, table: string, toColumn: string) => ({ toTable: { schema, table }, toColumn });
const byName = <T extends { name: string }>(list: T[]) => [...list].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));

// ---------------------------------------------------------------- PostgreSQL
// Two schemas with equal constraint names, a composite key, a partitioned
// table referred to by a composite key, a view, an expression index, a
// function, triggers of every timing and mode, and a table without columns.
const S = `${run} a"b`;
const O = `${run} other`;
const pgFixture = (q: SqlQuoting, trigger: boolean): string[] => {
  const s = q.id(S), o = q.id(O);
  return [
    `CREATE SCHEMA ${s}`, `CREATE SCHEMA ${o}`,
    `CREATE TABLE ${s}.parent (a int, b int, name text NOT NULL DEFAULT 'n', PRIMARY KEY (a, b))`,
    `CREATE TABLE ${s}.child (id int PRIMARY KEY, pa int, pb int, CONSTRAINT same_name FOREIGN KEY (pa, pb) REFERENCES ${s}.parent (a, b))`,
    `CREATE UNIQUE INDEX child_pb_pa ON ${s}.child (pb, pa)`,
    `CREATE INDEX child_expr ON ${s}.child ((pa + 1))`,
    `CREATE TABLE ${o}.parent (id int PRIMARY KEY)`,
    `CREATE TABLE ${o}.child (id int PRIMARY KEY, p int, CONSTRAINT same_name FOREIGN KEY (p) REFERENCES ${o}.parent (id))`,
    `CREATE TABLE ${s}.measure (id int, at date, PRIMARY KEY (id, at)) PARTITION BY RANGE (at)`,
    `CREATE TABLE ${s}.measure_2026 PARTITION OF ${s}.measure FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')`,
    `CREATE TABLE ${s}.reading (id int PRIMARY KEY, mid int, mat date, CONSTRAINT reading_measure FOREIGN KEY (mid, mat) REFERENCES ${s}.measure (id, at))`,
    `CREATE TABLE ${s}.nothing ()`,
    `CREATE VIEW ${s}.v AS SELECT a, name FROM ${s}.parent`,
    `INSERT INTO ${s}.parent VALUES (1, 1, 'x'), (2, 1, 'x'), (3, 1, 'y')`,
    `CREATE FUNCTION ${s}.add_one(x integer) RETURNS integer LANGUAGE sql AS 'SELECT x + 1'`,
    ...(trigger ? [
      `CREATE FUNCTION ${s}.touch() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'`,
      `CREATE TRIGGER t_ins_upd BEFORE INSERT OR UPDATE ON ${s}.child FOR EACH ROW EXECUTE FUNCTION ${s}.touch()`,
      `CREATE TRIGGER t_view INSTEAD OF INSERT ON ${s}.v FOR EACH ROW EXECUTE FUNCTION ${s}.touch()`,
      `CREATE TRIGGER t_disabled AFTER DELETE ON ${s}.parent FOR EACH ROW EXECUTE FUNCTION ${s}.touch()`,
      `ALTER TABLE ${s}.parent DISABLE TRIGGER t_disabled`,
      `CREATE TRIGGER t_replica AFTER INSERT ON ${s}.parent FOR EACH ROW EXECUTE FUNCTION ${s}.touch()`,
      `ALTER TABLE ${s}.parent ENABLE REPLICA TRIGGER t_replica`,
    ] : []),
  ];
};

async function checkPostgres(c: RoutineSource, withTriggers: boolean) {
  expect(await foreignKeys(c, { schema: S, table: "child" })).toEqual({ pa: [ref(S, "parent", "a")], pb: [ref(S, "parent", "b")] });
  expect(await foreignKeys(c, { schema: O, table: "child" })).toEqual({ p: [ref(O, "parent", "id")] });
  expect(await reverseForeignKeys(c, { schema: S, table: "parent" })).toEqual({ a: [ref(S, "child", "pa")], b: [ref(S, "child", "pb")] });
  expect(await reverseForeignKeys(c, { schema: S, table: "measure" })).toEqual({ id: [ref(S, "reading", "mid")], at: [ref(S, "reading", "mat")] });
  expect(await schemaForeignKeys(c, S)).toEqual([
    { fromTable: "child", fromColumn: "pa", toTable: "parent", toColumn: "a" },
    { fromTable: "child", fromColumn: "pb", toTable: "parent", toColumn: "b" },
    { fromTable: "reading", fromColumn: "mid", toTable: "measure", toColumn: "id" },
    { fromTable: "reading", fromColumn: "mat", toTable: "measure", toColumn: "at" },
  ]);

  // The expression index has no column rows and is not listed.
  expect(byName(await tableIndexs(c, { schema: S, table: "child" }))).toEqual([
    { name: "child_pb_pa", option: { unique: true, condition: null }, columns: [{ name: "pb" }, { name: "pa" }] },
    { name: "child_pkey", option: { unique: true, condition: null }, columns: [{ name: "id" }] },
  ]);
  expect(await tableIndexs(c, { schema: S, table: "measure" }))
    .toEqual([{ name: "measure_pkey", option: { unique: true, condition: null }, columns: [{ name: "id" }, { name: "at" }] }]);
  const indexes = await schemaIndexs(c, S);
  expect(indexes.child).toEqual({ child_pkey: { unique: true, columns: ["id"] }, child_pb_pa: { unique: true, columns: ["pb", "pa"] } });
  expect(indexes.parent).toEqual({ parent_pkey: { unique: true, columns: ["a", "b"] } });
  expect(Object.keys(indexes).sort()).toEqual(["child", "measure", "measure_2026", "parent", "reading"]);

  const tables = await schemaTables(c, S);
  expect(tables.map((t) => [t.tableName, t.tableType])).toEqual(
    [["child", "table"], ["measure", "table"], ["measure_2026", "table"], ["nothing", "table"], ["parent", "table"], ["reading", "table"], ["v", "view"]]);
  // Foreign-key columns are no key columns, whatever their constraint is called.
  expect(tables[0]!.columns.map((col) => [col.name, col.primaryKey])).toEqual([["id", true], ["pa", false], ["pb", false]]);
  expect(tables.find((t) => t.tableName === "nothing")!.columns).toEqual([]);
  expect(tables.find((t) => t.tableName === "parent")!.columns[2]).toEqual(
    { name: "name", datatype: "text", notNull: true, defaultValue: "'n'::text", primaryKey: false });
  expect(await columnSamples(c, { schema: S, table: "parent" }, ["name", "b"], 5).then((l) => l.map((v) => [...v].sort())))
    .toEqual([["x", "y"], [1]]);

  const fns = await schemaFunctions(c, S);
  expect(fns[0]).toEqual({ name: "add_one", args: "x integer", returnType: "int4", sql: "SELECT x + 1" });
  if (!withTriggers) return;
  expect(fns.map((f) => [f.name, f.returnType])).toEqual([["add_one", "int4"], ["touch", "trigger"]]);
  const triggers = await schemaTriggers(c, S);
  const t = (name: string) => triggers.find((x) => x.name === name);
  expect(triggers.map((x) => x.tableName)).toEqual(["child", "parent", "parent", "v"]);
  expect(t("t_ins_upd")).toMatchObject({ tableName: "child", functionName: "touch", timing: "BEFORE", action: " INSERT UPDATE", enabledMode: "Origin / Local" });
  expect(t("t_ins_upd")!.sql).toContain("CREATE TRIGGER t_ins_upd BEFORE INSERT OR UPDATE");
  expect(t("t_view")).toMatchObject({ timing: "INSTEAD", action: " INSERT" });
  expect(t("t_disabled")).toMatchObject({ timing: "AFTER", action: " DELETE", enabledMode: "Disabled" });
  expect(t("t_replica")).toMatchObject({ enabledMode: "Replica" });
}

const pgDatabase = `catalog_${run}`;

describe("PostgreSQL peer through velmorine-ipc", () => {
  const ready = pgPeer !== null && ipcAvailable;
  it.runIf(ready || requirePeers)("folds keys, indexes, schema tables, functions, triggers and extensions", async () => {
    if (!ready) throw new Error("the PostgreSQL peer or velmorine-ipc is missing");
    // A database of its own: extensions are per database, and other tests share the peer.
    const admin = await openIpc(pgPeerConfig());
    await admin.execute(`CREATE DATABASE "${pgDatabase}"`);
    const config = pgPeerConfig();
    config.options.database = pgDatabase;
    const db = await openIpc(config);
    try {
      const c = sourceOf("PostgreSQL", db);
      for (const sql of pgFixture(c.escape, true)) await db.execute(sql);
      await checkPostgres(c, true);

      const trgm = async () => (await extensions(c)).find((e) => e.name === "pg_trgm")!;
      expect(await trgm()).toMatchObject({ installedVersion: null, schema: null });
      await setupExtension(c, { name: "pg_trgm", schema: S });
      expect(await trgm()).toMatchObject({ installedVersion: (await trgm()).defaultVersion, schema: S });
      await setupExtension(c, { name: "pg_trgm" });
      expect((await trgm()).installedVersion).toBeNull();
      await setupExtension(c, { name: "pg_trgm", schema: null });
      expect((await trgm()).schema).toBe("public");
      await expect(setupExtension(c, { name: "no_such_extension", schema: null })).rejects.toMatch(/no_such_extension/);
    } finally {
      await db.close();
      await admin.execute(`DROP DATABASE "${pgDatabase}" WITH (FORCE)`).catch(() => undefined);
      await admin.close();
    }
  }, 120_000);
});

// ---------------------------------------------------------------- SQLite
const SQLITE_FIXTURE = [
  "CREATE TABLE parent (a INTEGER, b INTEGER, name TEXT, PRIMARY KEY (a, b))",
  "CREATE TABLE child (id INTEGER PRIMARY KEY, pa INTEGER, pb INTEGER, FOREIGN KEY (pa, pb) REFERENCES parent (a, b))",
  "CREATE TABLE solo (id INTEGER PRIMARY KEY)",
  "CREATE TABLE bare (id INTEGER PRIMARY KEY, s INTEGER REFERENCES solo)",
  "CREATE UNIQUE INDEX child_pb_pa ON child (pb, pa)",
  "CREATE INDEX child_id ON child (id)",
  "CREATE VIEW v AS SELECT a FROM parent",
  "CREATE TRIGGER t_child AFTER INSERT ON child BEGIN SELECT 1; END",
  "INSERT INTO parent VALUES (1, 1, 'x'), (2, 1, 'x')",
];

async function checkSqlite(c: RoutineSource) {
  const main = (table: string, col: string) => ref("main", table, col);
  expect(await foreignKeys(c, { schema: "main", table: "child" })).toEqual({ pa: [main("parent", "a")], pb: [main("parent", "b")] });
  // A reference to the other table's key without a column list: no referenced column.
  expect(await foreignKeys(c, { schema: "main", table: "bare" })).toEqual({ s: [main("solo", "")] });
  expect(await reverseForeignKeys(c, { schema: "main", table: "parent" })).toEqual({ a: [main("child", "pa")], b: [main("child", "pb")] });
  expect(await schemaForeignKeys(c, "main")).toEqual([
    { fromTable: "child", fromColumn: "pa", toTable: "parent", toColumn: "a" },
    { fromTable: "child", fromColumn: "pb", toTable: "parent", toColumn: "b" },
    { fromTable: "bare", fromColumn: "s", toTable: "solo", toColumn: "" },
  ]);
  expect(byName(await tableIndexs(c, { schema: "main", table: "child" }))).toEqual([
    { name: "child_id", option: { unique: false, condition: null }, columns: [{ name: "id" }] },
    { name: "child_pb_pa", option: { unique: true, condition: null }, columns: [{ name: "pb" }, { name: "pa" }] },
  ]);
  const indexes = await schemaIndexs(c, "main");
  expect(indexes.child).toEqual({ child_pb_pa: { unique: true, columns: ["pb", "pa"] }, child_id: { unique: false, columns: ["id"] } });
  expect(indexes.parent).toEqual({ sqlite_autoindex_parent_1: { unique: true, columns: ["a", "b"] } });
  const tables = await schemaTables(c, "main");
  expect(tables.map((t) => [t.tableName, t.tableType, t.columns.length]))
    .toEqual([["bare", "table", 2], ["child", "table", 3], ["parent", "table", 3], ["solo", "table", 1], ["v", "view", 1]]);
  expect(tables[2]!.columns.map((col) => [col.name, col.primaryKey])).toEqual([["a", true], ["b", true], ["name", false]]);
  expect(await columnSamples(c, { schema: "main", table: "parent" }, ["name"], 10)).toEqual([["x"]]);
  expect(await schemaTriggers(c, "main")).toEqual([{ name: "t_child", tableName: "child", sql: "CREATE TRIGGER t_child AFTER INSERT ON child BEGIN SELECT 1; END" }]);
}

describe("SQLite", () => {
  it.runIf(ipcAvailable || requirePeers)("through velmorine-ipc", async () => {
    const db = await openIpc(sqliteMemoryConfig());
    try {
      for (const sql of SQLITE_FIXTURE) await db.execute(sql);
      await checkSqlite(sourceOf("SQLite", db));
    } finally { await db.close(); }
  }, 60_000);
});

// ---------------------------------------------------------------- DuckDB
describe("DuckDB", () => {
  it("reads its foreign keys; it has no indexes to list", async () => {
    const db = await openDuckdb();
    try {
      const c = sourceOf("DuckDB", db);
      const s = c.escape.id(S);
      for (const sql of [`CREATE SCHEMA ${s}`, `CREATE TABLE ${s}.parent (a INTEGER, b INTEGER, PRIMARY KEY (a, b))`,
        `CREATE TABLE ${s}.child (id INTEGER PRIMARY KEY, pa INTEGER, pb INTEGER, FOREIGN KEY (pa, pb) REFERENCES ${s}.parent (a, b))`,
        `CREATE UNIQUE INDEX child_u ON ${s}.child (pb)`]) await db.run(sql);
      expect(await foreignKeys(c, { schema: S, table: "child" })).toEqual({ pa: [ref(S, "parent", "a")], pb: [ref(S, "parent", "b")] });
      expect(await reverseForeignKeys(c, { schema: S, table: "parent" })).toEqual({ a: [ref(S, "child", "pa")], b: [ref(S, "child", "pb")] });
      expect(await schemaForeignKeys(c, S)).toEqual([
        { fromTable: "child", fromColumn: "pa", toTable: "parent", toColumn: "a" }, { fromTable: "child", fromColumn: "pb", toTable: "parent", toColumn: "b" }]);
      expect(await tableIndexs(c, { schema: S, table: "child" })).toEqual([]);
      const tables = await schemaTables(c, S);
      expect(tables.map((t) => [t.tableName, t.columns.map((col) => `${col.name}${col.primaryKey ? "*" : ""}`).join(",")]))
        .toEqual([["child", "id*,pa,pb"], ["parent", "a*,b*"]]);
      await expect(schemaTriggers(c, S)).rejects.toBe("Unsupported");
    } finally { await db.close(); }
  }, 60_000);
});

// ---------------------------------------------------------------- MariaDB
const mariadb = mariadbServer();
afterAll(() => mariadb?.stop());

describe("MariaDB", () => {
  it.runIf(mariadb !== null || requirePeers)("folds keys, indexes, schema tables, functions and triggers", async () => {
    if (!mariadb) throw new Error("MariaDB is not running");
    const db = await openMariadb(mariadb);
    const c = sourceOf("MariaDB", db);
    const schema = `${run} a"b`;
    const s = c.escape.id(schema);
    try {
      for (const sql of [
        `CREATE DATABASE ${s}`,
        `CREATE TABLE ${s}.parent (a INT, b INT, name VARCHAR(10), PRIMARY KEY (a, b))`,
        `CREATE TABLE ${s}.child (id INT PRIMARY KEY, pa INT, pb INT, CONSTRAINT same_name FOREIGN KEY (pa, pb) REFERENCES ${s}.parent (a, b))`,
        `CREATE UNIQUE INDEX child_pb_pa ON ${s}.child (pb, pa)`,
        `CREATE VIEW ${s}.v AS SELECT a FROM ${s}.parent`,
        `CREATE FUNCTION ${s}.no_args() RETURNS INT DETERMINISTIC RETURN 1`,
        `CREATE FUNCTION ${s}.add_one(x INT) RETURNS INT DETERMINISTIC RETURN x + 1`,
        `CREATE TRIGGER ${s}.t_child BEFORE UPDATE ON ${s}.child FOR EACH ROW SET NEW.pa = NEW.pa`,
        `INSERT INTO ${s}.parent VALUES (1, 1, 'x'), (2, 1, 'x')`,
      ]) await db.run(sql);
      expect(await foreignKeys(c, { schema, table: "child" })).toEqual({ pa: [ref(schema, "parent", "a")], pb: [ref(schema, "parent", "b")] });
      expect(await reverseForeignKeys(c, { schema, table: "parent" })).toEqual({ a: [ref(schema, "child", "pa")], b: [ref(schema, "child", "pb")] });
      expect(await schemaForeignKeys(c, schema)).toEqual([
        { fromTable: "child", fromColumn: "pa", toTable: "parent", toColumn: "a" }, { fromTable: "child", fromColumn: "pb", toTable: "parent", toColumn: "b" }]);
      expect(byName(await tableIndexs(c, { schema, table: "child" }))).toEqual([
        { name: "PRIMARY", option: { unique: true, condition: null }, columns: [{ name: "id" }] },
        { name: "child_pb_pa", option: { unique: true, condition: null }, columns: [{ name: "pb" }, { name: "pa" }] },
        { name: "same_name", option: { unique: false, condition: null }, columns: [{ name: "pa" }, { name: "pb" }] },
      ]);
      expect((await schemaIndexs(c, schema)).parent).toEqual({ PRIMARY: { unique: true, columns: ["a", "b"] } });
      const tables = await schemaTables(c, schema);
      expect(tables.map((t) => [t.tableName, t.tableType, t.columns.filter((col) => col.primaryKey).map((col) => col.name).join(",")]))
        .toEqual([["child", "table", "id"], ["parent", "table", "a,b"], ["v", "view", ""]]);
      expect(await columnSamples(c, { schema, table: "parent" }, ["name"], 3)).toEqual([["x"]]);
      expect(await schemaFunctions(c, schema)).toEqual([
        { name: "add_one", args: "x int", returnType: "int", sql: "RETURN x + 1" }, { name: "no_args", args: "", returnType: "int", sql: "RETURN 1" }]);
      const [trigger, ...more] = await schemaTriggers(c, schema);
      expect(more).toEqual([]);
      expect(trigger).toEqual({ name: "t_child", tableName: "child", timing: "BEFORE", action: "UPDATE", sql: "SET NEW.pa = NEW.pa" });
    } finally {
      await db.run(`DROP DATABASE ${s}`).catch(() => undefined);
      await db.close();
    }
  }, 60_000);
});

// sql.js stands for the in-process SQLite engines of the other SQLite kinds.
describe("SQLite (sql.js)", () => {
  it("folds the same records", async () => {
    const db = await openSqlite();
    try {
      for (const sql of SQLITE_FIXTURE) await db.run(sql);
      await checkSqlite(sourceOf("SQLite", db));
    } finally { await db.close(); }
  });
});
