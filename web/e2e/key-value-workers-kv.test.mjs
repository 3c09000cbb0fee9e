// The key-value pages on a Workers KV connection, in Chromium through a
// loopback bridge of its own whose Cloudflare API origin is a stand-in
// (support/workers-kv-standin.mjs): the namespace list with the default one
// first, the key list with its search, a key's detail (value, expiration,
// metadata), the console's get, set, search and delete (checked in the
// stand-in's store and in the requests it received), the read-only
// connection's refusal, and the key detail's labels in German.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, output, watchedPage, web } from "./support/browser.mjs";
import { runConsoleLine } from "./support/key-console.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { external, requirePeers } from "./support/peers.mjs";
import { startWorkersKv } from "./support/workers-kv-standin.mjs";

const bridgeBinary = resolve(web, process.env.VELMORINE_BUILD_DIR ?? "../build", "app/velmorine-bridge");
// The file runs once, in the real-bridge pass; there the bridge is built.
const onBridge = { skip: !external ? "runs in the real-bridge pass" : !existsSync(bridgeBinary) && !requirePeers ? "needs app/velmorine-bridge" : false };

const ACCOUNT = "acc-velmorine";
const TOKEN = "kv-standin-token";
const expiresAt = Math.floor(Date.now() / 1000) + 7200;

let standin;
let bridge;
let base;
let browser;
let dataDir;

const connection = (readonly = false, name = readonly ? "KV read-only" : "KV") => ({
  cid: `wkv-${readonly ? "ro" : "rw"}-${process.pid}`, name,
  config: { type: "Cloudflare Workers KV", options: { account_id: ACCOUNT, api_token: TOKEN, default_namespace: "sessions", readonly } },
});

function seed() {
  return {
    "ns-cache": { title: "cache", keys: { "c:1": { value: "one" } } },
    "ns-sessions": { title: "sessions", keys: {
      "user:1": { value: "Ada", expiration: expiresAt, metadata: { role: "admin" } },
      "user:2": { value: "Bob" },
      "page:1": { value: "{\"title\":\"home\"}" },
      "doomed": { value: "bye" },
    } },
  };
}

/** Starts a bridge whose Cloudflare calls go to the stand-in; resolves to its address. */
function startBridge(origin) {
  dataDir = mkdtempSync(join(tmpdir(), "velmorine-wkv-"));
  bridge = spawn(bridgeBinary, ["--data-dir", dataDir], {
    env: { ...process.env, VELMORINE_CLOUDFLARE_API_ORIGIN: origin }, stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve, reject) => {
    bridge.once("exit", (code) => reject(new Error(`the bridge exited (${code}) before it listened`)));
    createInterface({ input: bridge.stdout }).on("line", (line) => {
      const m = /^bridge (\S+)/.exec(line);
      if (m) resolve(m[1].replace(/\/$/, ""));
    });
  });
}

before(async () => {
  if (onBridge.skip) return;
  assert.ok(existsSync(bridgeBinary), `the bridge is not built (${bridgeBinary})`);
  standin = await startWorkersKv({ account: ACCOUNT, token: TOKEN, namespaces: seed() });
  base = await startBridge(standin.origin);
  mkdirSync(output, { recursive: true });
  browser = await launchBrowser({ unhinted: true });
});

after(async () => {
  await browser?.close();
  if (bridge && bridge.exitCode === null) {
    bridge.removeAllListeners("exit");
    const gone = new Promise((resolve) => bridge.once("exit", resolve));
    bridge.kill();
    await gone;
  }
  await standin?.close();
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

async function openWorkspace(record, language = "en") {
  const context = await newContext(browser, { width: 1200, height: 760 });
  await context.addInitScript((l) => localStorage.setItem("language", l), language);
  await answerNativeShell(context);
  const { page, problems } = await watchedPage(context);
  await page.goto(`${base}/database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await page.getByTestId("namespace-name").filter({ hasText: "sessions" }).waitFor({ timeout: 20_000 });
  await page.locator("[data-testid=key-list] [data-key]").first().waitFor();
  return { page, problems, close: () => context.close() };
}

const listedKeys = (page) => page.locator("[data-testid=key-list] [data-key]").evaluateAll((rows) => rows.map((r) => r.dataset.key));
const sessions = () => standin.namespaces["ns-sessions"].keys;

/** Opens the console from the namespace section's menu, named in the page's language. */
async function openConsole(page, { menu = "Menu", console = "Console" } = {}) {
  await page.evaluate((c) => { window.__menuAnswer = [c]; }, console);
  await page.getByRole("button", { name: menu, exact: true }).click();
  await page.getByTestId("kv-console").waitFor();
}

const run = (page, line) => runConsoleLine(page, page.locator(".kv-console-line"), line);

describe("key-value pages on the Workers KV stand-in", () => {
  test("namespaces with the default first, the key list and its search, a key's detail with expiration and metadata", onBridge, async () => {
    const { page, problems, close } = await openWorkspace(connection());
    const options = await page.locator(".kv-key-list select option").evaluateAll((o) => o.map((x) => x.textContent));
    assert.deepEqual(options, ["sessions", "cache"]);
    assert.deepEqual((await listedKeys(page)).sort(), ["doomed", "page:1", "user:1", "user:2"]);

    await page.getByLabel("Search...").fill("user:");
    await page.waitForFunction(() => {
      const rows = [...document.querySelectorAll("[data-testid=key-list] [data-key]")];
      return rows.length > 0 && rows.every((r) => r.dataset.key.startsWith("user:"));  // an empty list is the reload
    });
    assert.deepEqual((await listedKeys(page)).sort(), ["user:1", "user:2"]);
    assert.ok(standin.requests.some((r) => r.path.endsWith("/namespaces/ns-sessions/keys") && new URLSearchParams(r.search).get("prefix") === "user:"));

    await page.locator("[data-testid=key-list] [data-key='user:1']").click();
    const detail = page.locator("[data-testid=kv-detail][data-key='user:1']");
    await detail.getByTestId("kv-value-text").waitFor();
    assert.equal(await detail.getByTestId("kv-value-text").inputValue(), "Ada");
    await detail.getByTestId("kv-until").waitFor();
    assert.match(await detail.locator("[data-field='Expiration']").innerText(), /\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}/);
    assert.match(await detail.getByTestId("kv-until").innerText(), /^in [12] ?h/);
    assert.equal(JSON.parse(await detail.locator("[data-field='Metadata'] pre").innerText()).role, "admin");

    await page.locator("[data-testid=key-list] [data-key='user:2']").click();
    const plain = page.locator("[data-testid=kv-detail][data-key='user:2']");
    await plain.getByTestId("kv-value-text").waitFor();
    assert.match(await plain.locator("[data-field='Expiration']").innerText(), /No expiration/);
    assert.match(await plain.locator("[data-field='Metadata']").innerText(), /None/);
    const gets = standin.requests.filter((r) => r.path.endsWith("/bulk/get"));
    assert.deepEqual(JSON.parse(gets.at(-1).body), { keys: ["user:2"], withMetadata: true });
    await page.screenshot({ path: join(output, "workers-kv-detail-chromium.png") });
    assert.deepEqual(problems, []);
    await close();
  });

  test("the console: get with its metadata, set, search and delete reach the service", onBridge, async () => {
    const { page, problems, close } = await openWorkspace(connection());
    await openConsole(page);
    await page.getByTestId("kv-console-namespace").filter({ hasText: "sessions" }).waitFor();

    const got = await run(page, "get user:1");
    assert.equal(await got.getByTestId("kv-card-text").innerText(), "Ada");
    await got.getByRole("button", { name: "Metadata" }).click();
    assert.match(await got.locator(".kv-card-popover").innerText(), /admin/);
    assert.ok(await got.getByRole("button", { name: "Open in Key Detail" }).isVisible());

    const set = await run(page, 'set "note:1" "hello there"');
    assert.notEqual(await set.getAttribute("data-state"), "error", await set.innerText());
    assert.equal(sessions()["note:1"]?.value, "hello there");
    const put = standin.requests.filter((r) => r.method === "PUT" && r.path.endsWith("/bulk")).at(-1);
    assert.deepEqual(JSON.parse(put.body).map((x) => [x.key, x.base64]), [["note:1", false]]);

    const found = await run(page, "search user: ^user:1$");
    assert.match(await found.innerText(), /user:1/);
    assert.doesNotMatch(await found.innerText(), /user:2/);

    const removed = await run(page, "delete doomed");
    assert.notEqual(await removed.getAttribute("data-state"), "error", await removed.innerText());
    assert.equal(sessions().doomed, undefined);
    const del = standin.requests.filter((r) => r.path.endsWith("/bulk/delete")).at(-1);
    assert.deepEqual(JSON.parse(del.body), ["doomed"]);

    const wrong = await run(page, "set only-key");
    assert.equal(await wrong.getAttribute("data-state"), "error");
    assert.match(await wrong.getByTestId("kv-card-error").innerText(), /Wrong argument length, expected 2 or 3 but found 1/);
    // The token travels only in the header the service reads.
    assert.ok(standin.requests.every((r) => !r.search.includes(TOKEN) && !r.body.includes(TOKEN)));
    await page.screenshot({ path: join(output, "workers-kv-console-chromium.png") });
    assert.deepEqual(problems, []);
    await close();
  });

  test("a read-only connection refuses set and delete, and the service is not asked", onBridge, async () => {
    const { page, close } = await openWorkspace(connection(true));
    await openConsole(page);
    await page.getByTestId("kv-console-namespace").filter({ hasText: "sessions" }).waitFor();
    const writes = () => standin.requests.filter((r) => r.method === "PUT" || r.path.endsWith("/bulk/delete")).length;
    const before = writes();
    for (const line of ["set user:2 changed", "delete user:2"]) {
      const card = await run(page, line);
      assert.equal(await card.getAttribute("data-state"), "error");
      assert.equal(await card.getByTestId("kv-card-error").innerText(), "Error: The current connection is 'Read-only' mode");
    }
    assert.equal(writes(), before);
    assert.equal(sessions()["user:2"].value, "Bob");
    await close();
  });

  test("in German the key detail and the console read their labels from the text table", onBridge, async () => {
    const { page, close } = await openWorkspace(connection(false, "KV de"), "de");
    await page.locator("[data-testid=key-list] [data-key='user:1']").click();
    const detail = page.locator("[data-testid=kv-detail][data-key='user:1']");
    await detail.getByTestId("kv-until").waitFor();
    assert.match(await detail.locator("[data-field='Expiration']").innerText(), /^Ablauf/);
    assert.match(await detail.locator("[data-field='Metadata']").innerText(), /^Metadaten/);
    await page.locator("[data-testid=key-list] [data-key='user:2']").click();
    const plain = page.locator("[data-testid=kv-detail][data-key='user:2']");
    await plain.getByTestId("kv-value-text").waitFor();
    assert.match(await plain.locator("[data-field='Expiration']").innerText(), /Kein Ablauf/);
    assert.match(await plain.locator("[data-field='Metadata']").innerText(), /Keine/);
    await openConsole(page, { menu: "Menü", console: "Konsole" });
    assert.equal(await page.locator(".kv-console-line").getAttribute("placeholder"), "Befehl ausprobieren...");
    await page.getByTestId("kv-console-namespace").filter({ hasText: "sessions" }).waitFor();
    const got = await run(page, "get user:1");
    assert.ok(await got.getByRole("button", { name: "In Schlüsseldetails öffnen" }).isVisible());
    assert.ok(await got.getByRole("button", { name: "Metadaten" }).isVisible());
    await page.screenshot({ path: join(output, "workers-kv-console-de-chromium.png") });
    await close();
  });
});
