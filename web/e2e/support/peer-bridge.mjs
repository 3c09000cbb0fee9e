// The real bridge's side of what support/pglite-bridge.mjs does on the stub:
// a database window's commands reach velmorine-bridge and, through it, a
// peer; the test only watches them. It can hold the page's connect attempts
// (the request waits in the browser before it goes on), make the next attempt
// really fail on the peer (its user or database refused for that attempt
// alone) and read every statement the page sent.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { psql } from "./pg-peer.mjs";

/** The commands whose arguments are recorded, as pglite-bridge records them. */
const RECORDED = new Set(["connect", "sql_select", "sql_query", "sql_execute", "sql_transaction"]);

/**
 * `refuse()` makes the peer turn new connections away and answers the text the
 * page then shows; `admit()` lets them in again; `db` reads the peer (may be null).
 */
export function peerBridge({ refuse, admit, db = null }) {
  const sent = [];
  let held = null;
  let failing = false;
  return {
    db,
    sent,
    /** Holds every connect attempt until the answered function is called. */
    hold() {
      let release;
      held = { promise: new Promise((resolve) => { release = resolve; }) };
      return () => { held = null; release(); };
    },
    /** The next connect attempt is refused by the peer; answers the text of its failure. */
    failNextConnect() {
      failing = true;
      return refuse();
    },
    async attach(context) {
      context.on("request", (request) => {
        const cmd = decodeURIComponent(new URL(request.url()).pathname.split("/__ipc/")[1] ?? "");
        if (!RECORDED.has(cmd)) return;
        const args = JSON.parse(request.postData() || "{}");
        sent.push(cmd === "connect" ? { cmd, database: args.config?.options?.database } : cmd === "sql_transaction" ? { cmd, sqls: args.sqls } : { cmd, sql: args.sql });
      });
      await context.route(/\/__ipc\/connect$/, async (route) => {
        await held?.promise;
        if (!failing) return route.continue();
        // The refused attempt goes to the bridge; the peer admits the one after it.
        const response = await route.fetch();
        failing = false;
        admit();
        return route.fulfill({ response });
      });
    },
    close: async () => { if (failing) admit(); },
  };
}

/** A PostgreSQL database of the peer, read with psql: `query` answers { rows } of objects, as PGlite does. */
export function pgPeerDatabase(database) {
  return {
    async query(sql) {
      return { rows: JSON.parse(psql(`SELECT coalesce(json_agg(r), '[]') FROM (${sql}) r`, database)) };
    },
    async exec(sql) { psql(sql, database); },
  };
}

/** The Redis peer's command line client, in database `db`. */
export function redisCli(db, ...args) {
  const r = spawnSync("redis-cli", ["-h", process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", "-p", String(process.env.VELMORINE_REDIS_PORT),
    "--user", process.env.VELMORINE_REDIS_USER ?? "default", "--pass", process.env.VELMORINE_REDIS_PASSWORD ?? "", "--no-auth-warning", "-n", String(db), ...args],
  { encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.replace(/\n$/, "");
}
