// The structure statements' texts per kind, and every statement run on the
// engines here with the catalog read back: PostgreSQL and SQLite through the
// application's command table (velmorine-ipc), DuckDB in process,
// MariaDB through its node driver.
import { afterAll, describe, expect, it } from "vitest";
import { SqlEscaper } from "../../dialect/escaper";
import type { DatabaseType } from "../../dialect/kinds";
import { mariadbServer, openDuckdb, openMariadb, pgPeer, type Engine } from "../../dialect/tests/engines";
import { expand } from "../../dialect/tests/by-kind";
import { clickhouseStatementKinds, mysqlStatementKinds, postgresStatementKinds, prestoStatementKinds, sqliteStatementKinds } from "../../kinds/families";
import { ipcAvailable, openIpc, pgPeerConfig, sqliteMemoryConfig } from "../../catalog/tests/ipc-engine";
import { schemaTables } from "../../catalog/schema-tables";
import { foreignKeys, tableIndexs } from "../../catalog/keys";
import { tableColumnsInfo, tables, type CatalogSource } from "../../catalog/catalog";
import * as s from "../statements";

const q = (type: DatabaseType) => new SqlEscaper(type);
const col = (name: string, datatype: string, more: Partial<s.ColumnDefinition> = {}): s.ColumnDefinition =>
  ({ name, datatype, defaultValue: null, notNull: false, unique: false, primaryKey: false, foreignKeys: [], ...more });
const fk = (schema: string, table: string, column: string, more: Partial<s.ForeignKeyDefinition> = {}): s.ForeignKeyDefinition =>
  ({ name: null, schema, table, column, onUpdate: "NO ACTION", onDelete: "NO ACTION", ...more });

describe("texts", () => {
  it("a new table: column, key, foreign-key and check parts, then its indexes", () => {
    const e = { schema: "public", table: "t" };
    expect(s.createTableSql(q("PostgreSQL"), e, { columns: [col("a", "int"), col("b", "text", { primaryKey: true })].map((c) => ({ ...c, primaryKey: true })), checks: [], indexs: [] }))
      .toEqual(['CREATE TABLE "public"."t" ("a" int,"b" text,PRIMARY KEY ("a","b"));']);
    expect(s.createTableSql(q("PostgreSQL"), e, {
      columns: [col("id", "int", { defaultValue: "", notNull: true, unique: true }), col("p", "int", { defaultValue: "1", foreignKeys: [fk("s", "p", "id"), fk("s", "q", "id", { name: "fk q", onDelete: "CASCADE" })] })],
      checks: [{ name: null, expression: "p > 0" }, { name: "c", expression: "id <> p" }],
      indexs: [{ name: null, option: { unique: false, condition: null }, columns: [{ name: "p" }] }, { name: "u", option: { unique: true, condition: "p > 1" }, columns: [{ name: "id" }, { name: "p" }] }],
    })).toEqual([
      'CREATE TABLE "public"."t" ("id" int NOT NULL UNIQUE,"p" int DEFAULT 1,FOREIGN KEY ("p") REFERENCES "s"."p" ("id"),CONSTRAINT "fk q" FOREIGN KEY ("p") REFERENCES "s"."q" ("id") ON DELETE CASCADE,CHECK (p > 0),CONSTRAINT "c" CHECK (id <> p));',
      'CREATE INDEX ON "public"."t"("p");',
      'CREATE UNIQUE INDEX "u" ON "public"."t"("id","p") WHERE p > 1;',
    ]);
    expect(s.createTableSql(q("SQLite"), { schema: "main", table: "t" }, { columns: [col("a", "INTEGER")], checks: [], indexs: [{ name: "i", option: { unique: false, condition: null }, columns: [{ name: "a" }] }] }))
      .toEqual(['CREATE TABLE "t" ("a" INTEGER);', 'CREATE INDEX "i" ON "t"("a");']);
  });

  const e = { schema: "s", table: "t" };
  it.each(expand<[string, string] | "Unsupported">([
    [[...sqliteStatementKinds, "Cloudflare D1"], ['CREATE TABLE "t_copy" AS SELECT * FROM "t";', 'CREATE TABLE "t_copy" AS SELECT * FROM "t" LIMIT 0;']],
    [["DuckDB"], ['CREATE TABLE "s"."t_copy" AS TABLE "s"."t";', 'CREATE TABLE "s"."t_copy" AS SELECT * FROM "s"."t" LIMIT 0;']],
    [postgresStatementKinds, ['CREATE TABLE "s"."t_copy" AS TABLE "s"."t";', 'CREATE TABLE "s"."t_copy" AS TABLE "s"."t" WITH NO DATA;']],
    [["MySQL"], ["CREATE TABLE `s`.`t_copy` AS TABLE `s`.`t`;", "CREATE TABLE `s`.`t_copy` LIKE `s`.`t`;"]],
    [["MariaDB"], ["CREATE TABLE `s`.`t_copy` SELECT * FROM `s`.`t`;", "CREATE TABLE `s`.`t_copy` LIKE `s`.`t`;"]],
    [["MSSQL"], ["SELECT * INTO [s].[t_copy] FROM [s].[t];", "SELECT * INTO [s].[t_copy] FROM [s].[t] WHERE 0 = 1;"]],
    [["Databend"], ['CREATE TABLE "s"."t_copy" AS SELECT * FROM "s"."t";', 'CREATE TABLE "s"."t_copy" LIKE "s"."t";']],
    [["Databricks", "BigQuery"], ["CREATE TABLE `s`.`t_copy` AS SELECT * FROM `s`.`t`;", "CREATE TABLE `s`.`t_copy` LIKE `s`.`t`;"]],
    [prestoStatementKinds, ['CREATE TABLE "s"."t_copy" AS SELECT * FROM "s"."t";', 'CREATE TABLE "s"."t_copy" (LIKE "s"."t");']],
    [["Manticore Search"], ["CREATE TABLE `t_copy` LIKE `t` WITH DATA;", "CREATE TABLE `t_copy` LIKE `t`;"]],
    [[...clickhouseStatementKinds, "Workers Analytics Engine", "R2 SQL", "QuestDB"], "Unsupported"],
  ]))("duplicating on %s", (kind, expected) => {
    if (expected === "Unsupported") expect(() => s.duplicateTableSql(kind, q(kind), e, "t_copy", true)).toThrow();
    else expect([s.duplicateTableSql(kind, q(kind), e, "t_copy", true), s.duplicateTableSql(kind, q(kind), e, "t_copy", false)]).toEqual(expected);
  });

  it("renames, moves, columns and indexes per kind", () => {
    expect(s.renameTableSql("MySQL", q("MySQL"), e, "n")).toBe("RENAME TABLE `s`.`t` TO `s`.`n`;");
    expect(s.renameTableSql("PostgreSQL", q("PostgreSQL"), e, "n")).toBe('ALTER TABLE "s"."t" RENAME TO "n";');
    expect(s.renameTableSql("MSSQL", q("MSSQL"), { schema: "s", table: "o'k" }, "n")).toBe("SP_RENAME '[s].[o''k]', [n];");
    expect(s.renameTableColumnSQL("MSSQL", q("MSSQL"), { schema: "s", table: "o'k" }, "c", "d")).toBe("SP_RENAME '[s].[o''k].[c]', [d], 'COLUMN';");
    expect(s.deleteTableSql(q("PostgreSQL"), e, "Drop", false)).toBe('DROP TABLE "s"."t";');
    expect(s.deleteTableSql(q("PostgreSQL"), e, "Truncate", true)).toBe('TRUNCATE TABLE "s"."t" CASCADE;');
    expect(s.deleteTableSql(q("PostgreSQL"), e, "Delete", true)).toBe('DELETE FROM "s"."t";');
    expect(s.moveTableSql("MSSQL", q("MSSQL"), "t", "a", "b")).toBe("ALTER SCHEMA [b] TRANSFER [a].[t];");
    expect(() => s.moveTableSql("SQLite", q("SQLite"), "t", "a", "b")).toThrow();
    const change = { name: "c", datatype: "int", notNull: true, unique: true, defaultValue: "0", primaryKey: true };
    expect(s.addTableColumnSQL("MSSQL", q("MSSQL"), e, change)).toBe("ALTER TABLE [s].[t] ADD [c] int NOT NULL UNIQUE DEFAULT 0 PRIMARY KEY;");
    expect(s.addTableColumnSQL("PostgreSQL", q("PostgreSQL"), e, { ...change, notNull: false, unique: false, defaultValue: null, primaryKey: false }))
      .toBe('ALTER TABLE "s"."t" ADD COLUMN "c" int;');
    expect(s.dropTableIndexSQL("PostgreSQL", q("PostgreSQL"), e, "i")).toBe('DROP INDEX "s"."i";');
    expect(s.dropTableIndexSQL("MariaDB", q("MariaDB"), e, "i")).toBe("ALTER TABLE `s`.`t` DROP INDEX `i`;");
    expect(s.dropTableIndexSQL("BigQuery", q("BigQuery"), e, "i")).toBe("DROP SEARCH INDEX `i` ON `s`.`t`;");
    expect(() => s.dropTableIndexSQL("ClickHouse", q("ClickHouse"), e, "i")).toThrow();
    expect(() => s.renameTableIndexSQL("MariaDB", q("MariaDB"), e, "i", "j")).toThrow();
    expect(s.createSchemaSql("BigQuery", q("BigQuery"), "d")).toBe("CREATE DATABASE `d`;");
    expect(s.dropSchemaSql("ClickHouse", q("ClickHouse"), "d", true)).toBe('DROP DATABASE "d";');
    expect(s.renameSchemaSql("Databend", q("Databend"), "a", "b")).toBe('ALTER DATABASE "a" RENAME TO "b";');
    expect(() => s.createDatabaseSql("SQLite", q("SQLite"), "x")).toThrow();
  });
});

// ---------------------------------------------------------------- engines
interface Target {
  name: string; type: DatabaseType; available: boolean; schema: string;
  open: () => Promise<Engine & { execute?: (sql: string) => Promise<void> }>;
  types: { int: string; text: string };
  setup: string[]; teardown: string[];
}

const run = `ddl${process.pid}`;
const mariadb = mariadbServer();
afterAll(() => mariadb?.stop());
const requirePeers = process.env.VELMORINE_REQUIRE_PEERS === "1";
const pgSchema = `${run} s"q`;

const targets: Target[] = [
  { name: "PostgreSQL peer (velmorine-ipc)", type: "PostgreSQL", available: pgPeer !== null && ipcAvailable, schema: pgSchema,
    open: () => openIpc(pgPeerConfig()), types: { int: "integer", text: "text" },
    setup: [s.createSchemaSql("PostgreSQL", q("PostgreSQL"), pgSchema)], teardown: [s.dropSchemaSql("PostgreSQL", q("PostgreSQL"), pgSchema, true)] },
  { name: "SQLite (velmorine-ipc)", type: "SQLite", available: ipcAvailable, schema: "main",
    open: () => openIpc(sqliteMemoryConfig()), types: { int: "INTEGER", text: "TEXT" }, setup: [], teardown: [] },
  { name: "DuckDB", type: "DuckDB", available: true, schema: pgSchema, open: openDuckdb, types: { int: "INTEGER", text: "VARCHAR" },
    setup: [s.createSchemaSql("DuckDB", q("DuckDB"), pgSchema)], teardown: [] },
  { name: "MariaDB", type: "MariaDB", available: mariadb !== null, schema: `${run} s"q`, open: () => openMariadb(mariadb!),
    types: { int: "INT", text: "VARCHAR(20)" },
    setup: [s.createSchemaSql("MariaDB", q("MariaDB"), `${run} s"q`)], teardown: [s.dropSchemaSql("MariaDB", q("MariaDB"), `${run} s"q`, false)] },
];

describe.each(targets)("DDL on $name", (t) => {
  it.runIf(t.available || requirePeers)("creates, alters, renames, duplicates and drops; the catalog shows each step", async () => {
    if (!t.available) throw new Error(`${t.name} is not running`);
    const db = await t.open();
    const exec = async (sql: string) => { if (db.execute) await db.execute(sql); else await db.run(sql); };
    const c: CatalogSource = { type: t.type, escape: q(t.type), select: (sql) => db.run(sql) };
    const schema = t.schema;
    const entry = (table: string) => ({ schema, table });
    const { int, text } = t.types;
    // DuckDB cannot alter a table that others refer to, nor rename a column under an index; it gets the simpler path.
    const duck = t.type === "DuckDB";
    try {
      for (const sql of t.setup) await exec(sql);
      for (const sql of s.createTableSql(c.escape, entry("parent"), {
        columns: [col("a", int, { primaryKey: true, notNull: true }), col("b", int)], checks: [], indexs: [] })) await exec(sql);
      const created = s.createTableSql(c.escape, entry("child t"), {
        columns: [
          col("id", int, { primaryKey: true, notNull: true }),
          col("pa", int, { foreignKeys: [fk(schema, "parent", "a", { name: "child_parent_a", onDelete: duck ? "NO ACTION" : "CASCADE" })] }),
          col("name", text, { defaultValue: "'x'", notNull: true, unique: true }),
        ],
        checks: [{ name: "positive", expression: `${c.escape.id("id")} > 0` }],
        indexs: [{ name: "child_pa", option: { unique: false, condition: null }, columns: [{ name: "pa" }] }],
      });
      for (const sql of created) await exec(sql);
      const cols = await tableColumnsInfo(c, schema, "child t");
      expect(cols.map((x) => [x.name, x.primaryKey, x.notNull])).toEqual([["id", true, true], ["pa", false, false], ["name", false, true]]);
      expect((await foreignKeys(c, entry("child t"))).pa).toEqual(duck || t.type === "SQLite"
        ? [{ toTable: { schema: t.type === "SQLite" ? "main" : schema, table: "parent" }, toColumn: "a" }]
        : [{ toTable: { schema, table: "parent" }, toColumn: "a" }]);
      if (!duck) expect((await tableIndexs(c, entry("child t"))).map((i) => i.name)).toContain("child_pa");
      await expect(exec(`INSERT INTO ${c.escape.entry(entry("child t"))} (${c.escape.id("id")}, ${c.escape.id("name")}) VALUES (-1, 'n')`)).rejects.toBeDefined();

      if (!duck) {
        // The editor's changes: add, rename and drop a column; add, rename (where the kind can) and drop an index.
        const e = entry("child t");
        const changes = [
          s.addTableColumnSQL(t.type, c.escape, e, { name: "extra", datatype: int, notNull: false, unique: false, defaultValue: "7", primaryKey: false }),
          s.renameTableColumnSQL(t.type, c.escape, e, "extra", "more"),
          s.addTableIndexSQL(c.escape, e, { name: "by_more", option: { unique: true, condition: null }, columns: [{ name: "more" }] }),
          ...(t.type === "PostgreSQL" || t.type === "PGlite" ? [s.renameTableIndexSQL(t.type, c.escape, e, "by_more", "by_more2")] : []),
        ];
        for (const sql of changes) await exec(sql);
        const renamed = t.type === "PostgreSQL" || t.type === "PGlite" ? "by_more2" : "by_more";
        expect((await tableColumnsInfo(c, schema, "child t")).map((x) => x.name)).toEqual(["id", "pa", "name", "more"]);
        expect((await tableIndexs(c, e)).find((i) => i.name === renamed)).toEqual({ name: renamed, option: { unique: true, condition: null }, columns: [{ name: "more" }] });
        await exec(s.dropTableIndexSQL(t.type, c.escape, e, renamed));
        await exec(s.dropTableColumnSQL(c.escape, e, "more"));
        expect((await tableColumnsInfo(c, schema, "child t")).map((x) => x.name)).toEqual(["id", "pa", "name"]);
      }

      await exec(`INSERT INTO ${c.escape.entry(entry("parent"))} VALUES (1, 2)`);
      await exec(s.duplicateTableSql(t.type, c.escape, entry("parent"), "parent_copy", true));
      await exec(s.duplicateTableSql(t.type, c.escape, entry("parent"), "parent_empty", false));
      expect(await db.run(`SELECT COUNT(*) FROM ${c.escape.entry(entry("parent_copy"))}`).then((r) => Number(r[0]![0]))).toBe(1);
      expect(await db.run(`SELECT COUNT(*) FROM ${c.escape.entry(entry("parent_empty"))}`).then((r) => Number(r[0]![0]))).toBe(0);
      await exec(s.renameTableSql(t.type, c.escape, entry("parent_empty"), "parent_renamed"));
      const names = () => tables(c).then((m) => (m[t.type === "SQLite" ? "main" : schema] ?? []).map((x) => x.name).sort());
      expect(await names()).toEqual(["child t", "parent", "parent_copy", "parent_renamed"]);
      await exec(s.deleteTableSql(c.escape, entry("parent_copy"), "Delete", false));
      expect(await db.run(`SELECT COUNT(*) FROM ${c.escape.entry(entry("parent_copy"))}`).then((r) => Number(r[0]![0]))).toBe(0);
      await exec(s.deleteTableSql(c.escape, entry("parent_renamed"), "Drop", false));
      await exec(s.deleteTableSql(c.escape, entry("parent_copy"), "Drop", false));
      expect((await schemaTables(c, schema)).map((x) => x.tableName).sort()).toEqual(["child t", "parent"]);
    } finally {
      for (const sql of t.teardown) await exec(sql).catch(() => undefined);
      await db.close();
    }
  }, 60_000);
});
