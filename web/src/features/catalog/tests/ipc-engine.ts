// An engine reached the way the pages reach it: the application's own command
// table, driven through velmorine-ipc, with `connect` and `sql_select` /
// `sql_execute` and the PackedValue reply read by the pages' own reader. Used
// where the application has the engine (PostgreSQL, SQLite).
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { readPackedValue } from "../../../shared/decoder/reader";
import type { Engine } from "../../dialect/tests/engines";

const web = resolve(import.meta.dirname, "../../../..");
export const ipcBinary = join(resolve(web, process.env.VELMORINE_BUILD_DIR ?? "../build"), "tools/velmorine-ipc/velmorine-ipc");
export const ipcAvailable = existsSync(ipcBinary);

export interface IpcEngine extends Engine {
  /** Runs a statement without rows (`sql_execute`). */
  execute(sql: string): Promise<void>;
}

type Answer = { ok?: unknown; bytes?: string; err?: unknown };

export async function openIpc(config: { type: string; options: Record<string, unknown> }): Promise<IpcEngine> {
  const dataDir = mkdtempSync(join(tmpdir(), "velmorine-catalog-ipc."));
  const child: ChildProcessWithoutNullStreams = spawn(ipcBinary, ["--data-dir", dataDir], { stdio: ["pipe", "pipe", "pipe"] });
  const waiting: ((a: Answer) => void)[] = [];
  createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.(JSON.parse(line) as Answer));
  let stderr = "";
  child.stderr.on("data", (d) => { stderr += String(d); });
  // One request at a time, in order: the runner answers every line with one line.
  let chain: Promise<unknown> = Promise.resolve();
  const call = (cmd: string, args: unknown): Promise<Answer> => {
    const next = chain.then(() => new Promise<Answer>((done, fail) => {
      if (child.exitCode !== null) { fail(new Error(`velmorine-ipc exited: ${stderr}`)); return; }
      waiting.push(done);
      child.stdin.write(`${JSON.stringify({ window: "catalog", cmd, args })}\n`);
    }));
    chain = next.catch(() => undefined);
    return next;
  };
  const connected = await call("connect", { config });
  if ("err" in connected) throw new Error(`connect failed: ${JSON.stringify(connected.err)}`);
  return {
    async run(sql) {
      const a = await call("sql_select", { sql });
      if (a.err !== undefined) throw a.err;
      const bytes = Buffer.from(a.bytes ?? "", "base64");
      return readPackedValue(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)) as unknown[][];
    },
    async execute(sql) {
      const a = await call("sql_execute", { sql });
      if (a.err !== undefined) throw a.err;
    },
    async close() {
      await call("close", {}).catch(() => undefined);
      child.stdin.end();
      await new Promise((done) => (child.exitCode !== null ? done(null) : child.once("exit", done)));
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** The PostgreSQL peer's configuration as the connection form writes it. */
export const pgPeerConfig = () => ({
  type: "PostgreSQL",
  options: {
    host: process.env.VELMORINE_PG_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_PG_PORT), user: "velmorine",
    password: process.env.VELMORINE_PG_PASSWORD ?? "", database: process.env.VELMORINE_PG_DATABASE ?? "velmorine",
    tls: { mode: "Disabled", config: {} },
  },
});

export const sqliteMemoryConfig = () => ({ type: "SQLite", options: { path: ":memory:", readonly: false } });
