// The PostgreSQL peer (VELMORINE_PG_*): the options a connection record of it
// holds, and psql on it, for setting up tables behind a page's back and
// reading back what the page wrote.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";

/** The peer's database the tests share. */
export const peerDatabase = process.env.VELMORINE_PG_DATABASE ?? "velmorine";

/** A PostgreSQL connection's options for the peer, without TLS; `extra` adds to them or replaces some. */
export function pgPeerOptions(extra = {}) {
  return {
    host: process.env.VELMORINE_PG_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_PG_PORT ?? 5432), user: "velmorine",
    password: process.env.VELMORINE_PG_PASSWORD ?? "", database: peerDatabase, tls: { mode: "Disabled", config: {} }, ...extra,
  };
}

/** Runs `sql` in `database`; answers what psql printed (unaligned, tuples only), trimmed. A failure fails the test with psql's message. */
export function psql(sql, database = peerDatabase) {
  const r = spawnSync("psql", ["-X", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", process.env.VELMORINE_PG_HOST ?? "127.0.0.1", "-p", String(process.env.VELMORINE_PG_PORT),
    "-U", "velmorine", "-d", database, "-c", sql], { env: { ...process.env, PGPASSWORD: process.env.VELMORINE_PG_PASSWORD ?? "" }, encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim();
}
