// Which browser tests may run: those on the real loopback bridge need it
// (VELMORINE_WEB_BASE_URL), those on a peer server need the peer's variables.
// Without the bridge a test skips: the stub pass of web/run-tests.sh runs
// without it by design, and the same files run again on the bridge. A missing
// peer skips too, except under VELMORINE_REQUIRE_PEERS=1 (the full test run
// starts every peer): then a test named after the peer fails, so a run that
// lost a peer can never pass by skipping what needed it.
import assert from "node:assert/strict";
import { test } from "node:test";

export const external = process.env.VELMORINE_WEB_BASE_URL?.replace(/\/$/, "");
export const requirePeers = process.env.VELMORINE_REQUIRE_PEERS === "1";

/** The environment variable that tells each peer's port or address. */
export const peerVariables = {
  "the PostgreSQL peer": "VELMORINE_PG_PORT",
  "the MariaDB peer": "VELMORINE_MARIADB_PORT",
  "the Redis peer": "VELMORINE_REDIS_PORT",
  "the s3rver peer": "VELMORINE_S3_ENDPOINT",
};

const reported = new Set();

function reportMissing(peer, variable) {
  if (reported.has(peer)) return;
  reported.add(peer);
  test(`${peer} is running`, () => {
    assert.fail(`VELMORINE_REQUIRE_PEERS=1 but ${peer} is not running (${variable} is unset)`);
  });
}

/**
 * The options of a test or suite that needs the real bridge and, when named,
 * a peer: `{ skip: false }` when all is there, else `{ skip: reason }`; a peer
 * missing under VELMORINE_REQUIRE_PEERS=1 also adds one failing test.
 * @param {keyof typeof peerVariables | undefined} peer
 */
export function needs(peer, env = process.env) {
  const bridge = env.VELMORINE_WEB_BASE_URL;
  if (peer === undefined) return { skip: bridge ? false : "needs the loopback bridge" };
  const variable = peerVariables[peer];
  if (variable === undefined) throw new Error(`unknown peer: ${peer}`);
  if (!bridge) return { skip: `needs the loopback bridge and ${peer}` };
  if (env[variable]) return { skip: false };
  if (env.VELMORINE_REQUIRE_PEERS === "1") reportMissing(peer, variable);
  return { skip: `needs ${peer}` };
}
