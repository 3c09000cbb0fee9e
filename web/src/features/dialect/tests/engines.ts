// The engines the statements are checked against, behind one small interface:
// run one statement, get its rows as arrays of cells (texts as strings, bytes as
// Uint8Array). In-process engines always run; servers come from the peer
// variables, or (MariaDB) a throwaway server when no peer was started.
import { execFileSync } from "node:child_process";
import { mkdtempSync, chmodSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface Engine {
  run(sql: string): Promise<unknown[][]>;
  close(): Promise<void>;
}

const toBytes = (v: unknown): unknown =>
  v instanceof Uint8Array ? Uint8Array.from(v) : v;
const cells = (rows: unknown[][]): unknown[][] => rows.map((r) => r.map(toBytes));

export async function openSqlite(): Promise<Engine> {
  const { default: initSqlJs } = await import("sql.js");
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  return {
    async run(sql) { return cells(db.exec(sql)[0]?.values ?? []); },
    async close() { db.close(); },
  };
}

export async function openPglite(): Promise<Engine> {
  const { PGlite } = await import("@electric-sql/pglite");
  const db = await PGlite.create();
  return {
    async run(sql) { return cells((await db.query<unknown[]>(sql, [], { rowMode: "array" })).rows); },
    async close() { await db.close(); },
  };
}

export async function openDuckdb(): Promise<Engine> {
  const { DuckDBInstance, DuckDBBlobValue } = await import("@duckdb/node-api");
  const instance = await DuckDBInstance.create(":memory:");
  const conn = await instance.connect();
  return {
    async run(sql) {
      const reader = await conn.runAndReadAll(sql);
      return reader.getRows().map((r) => r.map((v) => (v instanceof DuckDBBlobValue ? Uint8Array.from(v.bytes) : v)));
    },
    async close() { conn.closeSync(); instance.closeSync(); },
  };
}

export const pgPeer = process.env.VELMORINE_PG_PORT
  ? { host: process.env.VELMORINE_PG_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_PG_PORT), user: "velmorine", database: process.env.VELMORINE_PG_DATABASE ?? "velmorine" }
  : null;

export async function openPostgres(): Promise<Engine> {
  const { default: pg } = await import("pg");
  // Cells as the server sent them: byte columns as bytes, everything else as text.
  const client = new pg.Client({
    ...pgPeer!,
    types: { getTypeParser: (oid: number) => (oid === 17 ? (t: string) => Buffer.from(t.slice(2), "hex") : (t: string) => t) } as never,
  });
  await client.connect();
  return {
    async run(sql) { return cells((await client.query({ text: sql, rowMode: "array" })).rows as unknown[][]); },
    async close() { await client.end(); },
  };
}

export interface MariadbServer { host: string; port: number; user: string; password: string; stop(): void }

export function mariadbServer(): MariadbServer | null {
  if (process.env.VELMORINE_MARIADB_PORT) {
    return {
      host: process.env.VELMORINE_MARIADB_HOST ?? "127.0.0.1",
      port: Number(process.env.VELMORINE_MARIADB_PORT),
      user: process.env.VELMORINE_MARIADB_USER ?? "velmorine",
      password: process.env.VELMORINE_MARIADB_PASSWORD ?? "",
      stop() {},
    };
  }
  try { execFileSync("sh", ["-c", "command -v mariadbd"], { stdio: "ignore" }); } catch { return null; }
  const dir = mkdtempSync(join(tmpdir(), "velmorine-dialect-mariadb."));
  chmodSync(dir, 0o755);
  const script = join(import.meta.dirname, "throwaway-mariadb.sh");
  const port = Number(execFileSync(script, ["start", dir], { encoding: "utf8" }).trim());
  return {
    host: "127.0.0.1", port, user: "root", password: "",
    stop() { execFileSync(script, ["stop", dir]); rmSync(dir, { recursive: true, force: true, maxRetries: 5 }); },
  };
}

export async function openMariadb(server: MariadbServer): Promise<Engine> {
  const mariadb = await import("mariadb");
  const conn = await mariadb.createConnection({
    host: server.host, port: server.port, user: server.user, password: server.password,
    charset: "utf8mb4", bigIntAsNumber: false, supportBigNumbers: true, bigNumberStrings: true, maxAllowedPacket: 64 << 20,
  } as never);
  return {
    async run(sql) {
      const reply: unknown = await conn.query({ sql, rowsAsArray: true });
      return Array.isArray(reply) ? cells(reply as unknown[][]) : [];
    },
    async close() { await conn.end(); },
  };
}
