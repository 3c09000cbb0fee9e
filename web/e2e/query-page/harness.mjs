// What the query tab and table view browser tests share: the page build, the
// browser, the connection records of the peers, and psql for setting up and
// checking tables behind the page's back.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { buildTestPage } from "../support/test-page.mjs";
import { queryPageUrl, routeQueryPage } from "./serve.mjs";
import { launchBrowser, newContext, output, servePages, watchedPage, web } from "../support/browser.mjs";
import { needs } from "../support/peers.mjs";
import { pgPeerOptions } from "../support/pg-peer.mjs";

const pg = process.env.VELMORINE_PG_PORT;
export const withPg = needs("the PostgreSQL peer");

export const withMariaDb = needs("the MariaDB peer");

export function mariaDbConnection(cid, readonly = false) {
  return {
    cid, name: cid,
    config: {
      type: "MariaDB",
      options: {
        host: process.env.VELMORINE_MARIADB_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_MARIADB_PORT ?? 3306),
        user: process.env.VELMORINE_MARIADB_USER ?? "velmorine", password: process.env.VELMORINE_MARIADB_PASSWORD ?? "",
        database: process.env.VELMORINE_MARIADB_DATABASE ?? "velmorine", readonly, initial: null, tls: { mode: "Disabled", config: {} }, proxy: null,
      },
    },
  };
}

export function pgConnection(cid, readonly = false) {
  return {
    cid, name: cid,
    config: { type: "PostgreSQL", options: pgPeerOptions({ readonly }) },
  };
}

const PSQL = ["/usr/lib/postgresql/15/bin/psql", "/usr/bin/psql"].find((p) => existsSync(p)) ?? "psql";

/** Runs SQL with psql on the PostgreSQL peer; answers the rows as lines of "|"-joined cells. */
export function psql(sql) {
  const out = execFileSync(PSQL, ["-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", process.env.VELMORINE_PG_HOST ?? "127.0.0.1",
    "-p", String(pg), "-U", "velmorine", "-d", process.env.VELMORINE_PG_DATABASE ?? "velmorine", "-c", sql],
  // a test may read a value of several megabytes back
  { encoding: "utf8", maxBuffer: 64 * 1024 * 1024, env: { ...process.env, PGPASSWORD: process.env.VELMORINE_PG_PASSWORD ?? "" } });
  return out.split("\n").filter((l) => l !== "");
}

/** Builds the page, starts the stub server when no other one is named, launches Chromium. */
export async function startHarness() {
  const built = await buildTestPage("query");
  const server = await servePages();
  const base = server.url;
  mkdirSync(output, { recursive: true });
  const browser = await launchBrowser({ unhinted: true });
  const context = await newContext(browser, { width: 1100, height: 700 });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(base).origin });
  await routeQueryPage(context, built.dir);

  async function open(connection, hash) {
    const { page, problems } = await watchedPage(context);
    await page.goto(queryPageUrl(base, connection, hash));
    await page.waitForFunction(() => window.__queryPage?.state !== "connecting", null, { timeout: 30_000 });
    const state = await page.evaluate(() => ({ state: window.__queryPage.state, error: window.__queryPage.error }));
    if (state.state !== "shown") throw new Error(state.error);
    return { page, problems };
  }

  return {
    open,
    /** The browser context every page opens in, for a test's own routes. */
    context,
    /** The server the pages talk to: the stub's, whose /__stub/ controls a test may use, unless another one is named. */
    base,
    async close() { await browser.close(); await server.close(); built.remove(); },
  };
}
