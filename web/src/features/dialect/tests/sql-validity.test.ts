// Every data statement, built for a kind, run on a real engine of that kind:
// the engine must accept it, and awkward texts and bytes written through the
// value rule must read back unchanged, byte for byte.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DatabaseClient, type SqlCommands } from "../client";
import type { DatabaseType } from "../kinds";
import { DefaultKeyword, type TableEntry } from "../../kinds/rows/values";
import type { SqlEscaper } from "../escaper";
import * as data from "../data-statements";
import { mariadbServer, openDuckdb, openMariadb, openPglite, openPostgres, openSqlite, pgPeer, type Engine, type MariadbServer } from "./engines";

const CONTROLS = Array.from({ length: 31 }, (_, i) => String.fromCharCode(i + 1)).join("") + "\u007f";
const AWKWARD: string[] = [
  "O'Brien", "'", "''", "\\", "ends with a backslash\\", "\\'; DROP TABLE x; --", "\\\\'\\''",
  "escapes that must stay text: \\n \\t \\x41 \\u0041 \\0 \\Z \\%",
  "tab\there", "line\nfeed\r\ncrlf\r", CONTROLS,
  "naïve — 日本語 — 🎉 — Ω — \u200b — \ufeff — end", "$$dollar$$ $tag$ x", "E'x' N'y' X'00'", "%_ wild",
  "\"double\" `back` [brack]", "",
  "x'\\\n日🎉\u0001".repeat(20_000),
];
const BYTES: Uint8Array[] = [
  Uint8Array.from({ length: 256 }, (_, i) => i), new Uint8Array(), Uint8Array.of(0x5c, 0x27, 0x22, 0x00), Uint8Array.of(0x5c, 0x78, 0x34, 0x31),
];
const BIG = 9007199254740993n;

/** The kinds each engine stands for, and the table its checks use, in that engine's types. */
interface Target {
  engine: string;
  kinds: DatabaseType[];
  open: () => Promise<Engine>;
  /** Statements run once before each kind, e.g. a session setting. */
  session?: string[];
  schema: string;
  createSchema: (q: SqlEscaper) => string[];
  dropSchema: (q: SqlEscaper) => string[];
  table: (q: SqlEscaper, e: string) => string;
  defaultsTable: (q: SqlEscaper, e: string) => string[];
}

const AWKWARD_NAME = 'ta"b`le]x ü';
const COLUMNS = { id: "i d", text: 'te"x`t]', bytes: "by tes", big: "n", key: "k", dflt: "d" };

const sqlite: Target = {
  engine: "SQLite", kinds: ["SQLite", "SQLCipher", "Turso", "Rqlite", "Korvanta", "Cloudflare D1"], open: openSqlite,
  schema: "main", createSchema: () => [], dropSchema: () => [],
  table: (q, e) => `CREATE TABLE ${e} (${q.id(COLUMNS.id)} INTEGER PRIMARY KEY, ${q.id(COLUMNS.text)} TEXT, ${q.id(COLUMNS.bytes)} BLOB, ${q.id(COLUMNS.big)} INTEGER, ${q.id(COLUMNS.key)} INTEGER, ${q.id(COLUMNS.dflt)} TEXT DEFAULT 'dflt')`,
  defaultsTable: (q, e) => [`CREATE TABLE ${e} (${q.id("id")} INTEGER PRIMARY KEY, ${q.id("d")} TEXT DEFAULT 'x')`],
};

const pgTable = (q: SqlEscaper, e: string) =>
  `CREATE TABLE ${e} (${q.id(COLUMNS.id)} integer PRIMARY KEY, ${q.id(COLUMNS.text)} text, ${q.id(COLUMNS.bytes)} bytea, ${q.id(COLUMNS.big)} bigint, ${q.id(COLUMNS.key)} integer, ${q.id(COLUMNS.dflt)} text DEFAULT 'dflt')`;
const pgLike = (engine: string, kinds: DatabaseType[], open: () => Promise<Engine>, session: string[], schema: string): Target => ({
  engine, kinds, open, session, schema,
  createSchema: (q) => [`CREATE SCHEMA ${q.id(schema)}`],
  dropSchema: (q) => [`DROP SCHEMA ${q.id(schema)} CASCADE`],
  table: pgTable,
  defaultsTable: (q, e) => [`CREATE TABLE ${e} (${q.id("id")} serial PRIMARY KEY, ${q.id("d")} text DEFAULT 'x')`],
});

const SCS_OFF = ["SET standard_conforming_strings = off"];
const SCS_ON = ["SET standard_conforming_strings = on"];
const runId = `${process.pid}`;

const duckdb: Target = {
  engine: "DuckDB", kinds: ["DuckDB"], open: openDuckdb, schema: 'sc"h ema',
  createSchema: (q) => [`CREATE SCHEMA ${q.id('sc"h ema')}`], dropSchema: () => [],
  table: (q, e) => `CREATE TABLE ${e} (${q.id(COLUMNS.id)} INTEGER PRIMARY KEY, ${q.id(COLUMNS.text)} VARCHAR, ${q.id(COLUMNS.bytes)} BLOB, ${q.id(COLUMNS.big)} BIGINT, ${q.id(COLUMNS.key)} INTEGER, ${q.id(COLUMNS.dflt)} VARCHAR DEFAULT 'dflt')`,
  defaultsTable: (q, e) => [`CREATE TABLE ${e} (${q.id("d")} VARCHAR DEFAULT 'x')`],
};

// Started while the tests are collected, so the table below knows whether it runs.
const mariadb: MariadbServer | null = mariadbServer();
const mariadbSchema = `dia"lect\`${runId}`;
const mariadbTarget: Target = {
  engine: "MariaDB", kinds: ["MySQL", "MariaDB"], open: () => openMariadb(mariadb!), schema: mariadbSchema,
  session: ["SET SESSION sql_mode = 'STRICT_ALL_TABLES'"],
  createSchema: (q) => [`CREATE DATABASE ${q.id(mariadbSchema)} CHARACTER SET utf8mb4 COLLATE utf8mb4_bin`],
  dropSchema: (q) => [`DROP DATABASE ${q.id(mariadbSchema)}`],
  table: (q, e) => `CREATE TABLE ${e} (${q.id(COLUMNS.id)} INT PRIMARY KEY, ${q.id(COLUMNS.text)} LONGTEXT, ${q.id(COLUMNS.bytes)} LONGBLOB, ${q.id(COLUMNS.big)} BIGINT, ${q.id(COLUMNS.key)} INT, ${q.id(COLUMNS.dflt)} VARCHAR(10) DEFAULT 'dflt')`,
  defaultsTable: (q, e) => [`CREATE TABLE ${e} (${q.id("id")} INT AUTO_INCREMENT PRIMARY KEY, ${q.id("d")} VARCHAR(5) DEFAULT 'x')`],
};

const requirePeers = process.env.VELMORINE_REQUIRE_PEERS === "1";

const targets: { target: Target; available: () => boolean; why: string }[] = [
  { target: sqlite, available: () => true, why: "" },
  { target: pgLike("PGlite", ["PGlite"], openPglite, SCS_ON, 'sc"h ema'), available: () => true, why: "" },
  { target: duckdb, available: () => true, why: "" },
  { target: pgLike("PostgreSQL peer", ["PostgreSQL"], openPostgres, SCS_ON, `dia"lect ${runId}`), available: () => pgPeer !== null, why: "no PostgreSQL peer (VELMORINE_PG_PORT)" },
  { target: pgLike("PostgreSQL peer, standard_conforming_strings off", ["PostgreSQL"], openPostgres, SCS_OFF, `dia"lect off ${runId}`), available: () => pgPeer !== null, why: "no PostgreSQL peer (VELMORINE_PG_PORT)" },
  { target: mariadbTarget, available: () => mariadb !== null, why: "no MariaDB peer and no mariadbd" },
];

afterAll(() => mariadb?.stop());

function clientFor(kind: DatabaseType): DatabaseClient {
  const unused = async () => { throw new Error("not sent in this test"); };
  const client = new DatabaseClient({ connect: async () => null, select: unused, query: unused, execute: unused, transaction: unused, batchInsert: unused, batchInsertPreview: unused, exportBatchInsert: unused } as SqlCommands);
  void client.connect({ type: kind, options: {} });
  return client;
}

const eq = (a: unknown, b: unknown) => expect(a).toEqual(b);

for (const { target, available, why } of targets) {
  for (const kind of target.kinds) {
    describe(`${kind} statements on ${target.engine}`, () => {
      let db: Engine;
      let client: DatabaseClient;
      let q: SqlEscaper;
      let entry: TableEntry;
      let text: string; let bytes: string; let id: string; let dflt: string;

      const read = async (where: string) =>
        db.run(client.queryTableSql(entry, null, where, [COLUMNS.id, COLUMNS.text, COLUMNS.bytes, COLUMNS.dflt], { name: COLUMNS.id, type: 0 }));
      const count = async (where: string) => Number(data.countFromRows(await db.run(data.tableRowsCountSql(q, entry, where))));

      beforeAll(async () => {
        if (!available()) return;
        client = clientFor(kind);
        q = client.escape;
        db = await target.open();
        for (const s of target.session ?? []) await db.run(s);
        for (const s of target.createSchema(q)) await db.run(s);
        entry = { schema: target.schema, table: `${AWKWARD_NAME} ${kind}` };
        await db.run(target.table(q, q.entry(entry)));
        [text, bytes, id, dflt] = [q.id(COLUMNS.text), q.id(COLUMNS.bytes), q.id(COLUMNS.id), q.id(COLUMNS.dflt)];
      }, 60_000);
      afterAll(async () => {
        if (!available() || !db) return;
        for (const s of target.dropSchema(q)) await db.run(s);
        await db.close();
      });

      it.runIf(available() || requirePeers)("inserts, finds and reads back awkward values byte for byte", async () => {
        if (!available()) throw new Error(why);
        for (const [i, value] of AWKWARD.entries()) {
          const b = BYTES[i % BYTES.length]!;
          await db.run(client.insertRowSql(entry, {
            [COLUMNS.id]: { value: i, raw: false }, [COLUMNS.text]: { value, raw: false }, [COLUMNS.bytes]: b,
            [COLUMNS.big]: { value: BIG, raw: false }, [COLUMNS.key]: null, [COLUMNS.dflt]: DefaultKeyword,
          }));
          eq(await read(client.whereSearchSQL(COLUMNS.id, i)), [[i, value, b, "dflt"]].map((r) => r.map((c, k) => (k === 0 ? expect.anything() : c))));
          // The literal also works as a condition: the text finds its own row and no other.
          const found = await read(`${client.whereSearchSQL(COLUMNS.text, value)} AND ${client.tableFilterSQL(COLUMNS.id, { type: 2, value: i })}`);
          eq(found.length, 1);
        }
        eq(await count(client.whereSearchSQL(COLUMNS.big, BIG)), AWKWARD.length);
        eq(await count(client.tableFilterSQL(COLUMNS.key, { type: 0, value: null })), AWKWARD.length);
      }, 60_000);

      it.runIf(available() || requirePeers)("updates a row found by a composite key holding a null", async () => {
        if (!available()) throw new Error(why);
        for (const [i, value] of AWKWARD.entries()) {
          const changed = [...value].reverse().join("");
          const b = BYTES[(i + 1) % BYTES.length]!;
          await db.run(client.updateTableRowSql(entry, { [COLUMNS.text]: { value: changed, raw: false }, [COLUMNS.bytes]: b },
            [{ column: COLUMNS.id, value: i }, { column: COLUMNS.key, value: null }]));
          const rows = await read(client.whereSearchSQL(COLUMNS.id, i));
          eq(rows.map((r) => [r[1], r[2]]), [[changed, b]]);
        }
        await db.run(client.updateTableRowSql(entry, { [COLUMNS.dflt]: { value: "'raw'", raw: true } }, [{ column: COLUMNS.id, value: 0 }]));
        eq((await read(client.whereSearchSQL(COLUMNS.id, 0)))[0]![3], "raw");
      }, 60_000);

      it.runIf(available() || requirePeers)("copies rows as one INSERT and reads them back", async () => {
        if (!available()) throw new Error(why);
        const base = 1000;
        const rows = AWKWARD.map((value, i) => [base + i, value, BYTES[i % BYTES.length]!, null]);
        await db.run(client.insertRowsSql(entry, { columns: [{ name: COLUMNS.id }, { name: COLUMNS.text }, { name: COLUMNS.bytes }, { name: COLUMNS.key }], rows }));
        const back = await read(client.tableFilterSQL(COLUMNS.id, { type: 5, value: base }));
        eq(back.map((r) => [r[1], r[2]]), rows.map((r) => [r[1], r[2]]));
      }, 60_000);

      it.runIf(available() || requirePeers)("pages, sorts, counts and deletes", async () => {
        if (!available()) throw new Error(why);
        const total = AWKWARD.length * 2;
        eq(await count(""), total);
        const where = client.tableFilterSQL(COLUMNS.id, { type: 4, value: 2 });
        const page = await db.run(client.queryTableSql(entry, { limit: 3, offset: 2 }, where, [COLUMNS.id], { name: COLUMNS.id, type: 1 }));
        const all = (await db.run(client.queryTableSql(entry, null, where, [COLUMNS.id], { name: COLUMNS.id, type: 1 }))).map((r) => Number(r[0]));
        eq(page.map((r) => Number(r[0])), all.slice(2, 5));
        await db.run(client.defaultQuerySql(entry));
        await db.run(client.queryTableSql(entry, { limit: 5, offset: 0 }, "", null, null));

        const [a, b] = [AWKWARD[0]!, AWKWARD[5]!];
        await db.run(client.deleteTableRowsSQL(entry, [
          [{ column: COLUMNS.id, value: 1000 }, { column: COLUMNS.text, value: a }],
          [{ column: COLUMNS.id, value: 1005 }, { column: COLUMNS.text, value: b }],
        ]));
        await db.run(client.deleteTableRowsSQL(entry, [[{ column: COLUMNS.id, value: 1001 }], [{ column: COLUMNS.id, value: 1002 }]]));
        eq(await count(""), total - 4);
        eq(await count(client.tableFilterSQL(COLUMNS.id, { type: 6, value: 1003 })), AWKWARD.length);
        void text; void bytes; void id; void dflt;
      }, 60_000);

      it.runIf(available() || requirePeers)("inserts a row of defaults only", async () => {
        if (!available()) throw new Error(why);
        const defaults = { schema: target.schema, table: `defaults ${kind}` };
        for (const s of target.defaultsTable(q, q.entry(defaults))) await db.run(s);
        await db.run(client.insertRowSql(defaults, {}));
        await db.run(client.insertRowSql(defaults, {}));
        eq(Number(data.countFromRows(await db.run(data.tableRowsCountSql(q, defaults, `${q.id("d")} = ${q.value("x")}`)))), 2);
      }, 60_000);
    });
  }
}
