// The key-value browser and the key console in Chromium through the real
// loopback bridge and the Redis peer (VELMORINE_REDIS_*): namespaces, paging
// past 100 keys, prefix searches, every value type opened, a hash field
// edited in the console (checked with redis-cli), a key deleted, the console's
// history and replies, a file path inserted with a quote in it, and a
// read-only connection whose writing items are disabled and refused. Native
// menus and file dialogs, which a browser tab does not have, are answered by
// the test. S3 downloads are not here yet.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, output, watchedPage } from "./support/browser.mjs";
import { runConsoleLine as run } from "./support/key-console.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { external, needs } from "./support/peers.mjs";

const port = process.env.VELMORINE_REDIS_PORT;
const withPeer = needs("the Redis peer");

const db = "2";
const tag = `kv${process.pid}`;
const files = mkdtempSync(join(tmpdir(), "velmorine-kv-"));

const connection = (readonly = false) => ({
  cid: `kv-${tag}-${readonly ? "ro" : "rw"}`, name: `Redis ${readonly ? "read-only" : "peer"}`,
  config: { type: "Redis", options: {
    host: process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", port: Number(port ?? 6379), username: process.env.VELMORINE_REDIS_USER ?? null,
    password: process.env.VELMORINE_REDIS_PASSWORD ?? null, readonly, tls: { enabled: false, insecure: false, config: { cert: null, key: null, ca: null } }, proxy: null,
  } },
});

function redis(...args) {
  const r = spawnSync("redis-cli", ["-h", process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", "-p", String(port), "--user", process.env.VELMORINE_REDIS_USER ?? "default",
    "--pass", process.env.VELMORINE_REDIS_PASSWORD ?? "", "--no-auth-warning", "-n", db, ...args], { encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.replace(/\n$/, "");
}

function redisPipe(lines) {
  const r = spawnSync("redis-cli", ["-h", process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", "-p", String(port), "--user", process.env.VELMORINE_REDIS_USER ?? "default",
    "--pass", process.env.VELMORINE_REDIS_PASSWORD ?? "", "--no-auth-warning", "-n", db], { input: lines.join("\n") + "\n", encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
}

let browser;
let context;

before(async () => {
  if (!external || !port) return;
  const seed = [];
  for (let i = 0; i < 230; i++) seed.push(`SET ${tag}:page:${String(i).padStart(3, "0")} v${i}`);
  seed.push(`SET ${tag}:user:1:name Ada`, `SET ${tag}:user:2:name Bob`, `SET ${tag}-str hello`,
    `RPUSH ${tag}-list a b c`, `SADD ${tag}-set x`, `ZADD ${tag}-zset 1.5 m`, `HSET ${tag}-hash f v1 g w`,
    `XADD ${tag}-stream 1-1 field value`, `SET ${tag}-expiring soon EX 3600`, `SET ${tag}-doomed bye`);
  redisPipe(seed);
  mkdirSync(output, { recursive: true });
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 1200, height: 760 });
  await answerNativeShell(context);
});

after(async () => {
  await browser?.close();
  // Only this run's keys go: the database may hold other tests' keys.
  if (external && port) {
    const mine = redis("--scan", "--pattern", `${tag}*`).split("\n").filter(Boolean);
    if (mine.length) redisPipe(mine.map((k) => `DEL ${k}`));
  }
  rmSync(files, { recursive: true, force: true });
});

async function openWorkspace(record) {
  const { page, problems } = await watchedPage(context);
  await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await page.getByTestId("namespace-name").waitFor({ timeout: 20_000 });
  await page.locator(".kv-key-list select").selectOption(db);
  await page.getByTestId("namespace-name").filter({ hasText: db }).waitFor();
  await page.locator("[data-testid=key-list] [data-key]").first().waitFor();
  return { page, problems };
}

const shownKeys = (page) => page.locator("[data-testid=key-list]").evaluate(async (list) => {
  // The list draws only the rows in view: scroll through it to read every key.
  const seen = new Set();
  for (let top = 0; top <= list.scrollHeight; top += list.clientHeight / 2) {
    list.scrollTop = top;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    for (const row of list.querySelectorAll("[data-key]")) seen.add(row.dataset.key);
  }
  list.scrollTop = 0;
  return [...seen].sort();
});

async function search(page, text) {
  await page.getByLabel("Search...").fill(text);
  await page.waitForFunction((want) => {
    const rows = [...document.querySelectorAll("[data-testid=key-list] [data-key]")];
    return rows.length > 0 && rows.every((r) => r.dataset.key.startsWith(want));
  }, text.replace(/\*$/, ""), { timeout: 10_000 });
}

async function openConsole(page) {
  await page.evaluate(() => { window.__menuAnswer = ["Console"]; });
  await page.getByRole("button", { name: "Menu" }).click();
  await page.getByTestId("kv-console").waitFor();
  return page.getByLabel("Command");
}

async function chooseDatabase(page) {
  await page.getByTestId("kv-console-namespace").filter({ hasText: /\d/ }).waitFor();
  await page.getByTestId("kv-console-namespace").click();
  await page.getByRole("menuitemradio", { name: db }).click();
  await page.getByTestId("kv-console-namespace").filter({ hasText: db }).waitFor();
}

describe("key-value browser on the Redis peer", () => {
  test("lists the databases, pages past 100 keys, and narrows by search and by a key's prefix", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection());
    const options = await page.locator(".kv-key-list option").evaluateAll((o) => o.map((x) => x.textContent));
    assert.deepEqual(options, ["0", "1", "2", "3"]);
    const total = Number(redis("DBSIZE"));
    assert.ok(total > 200);
    // The load-more row sits under the last key: scroll there, press it, until no page is left.
    const toBottom = () => page.locator("[data-testid=key-list]").evaluate(async (list) => {
      list.scrollTop = list.scrollHeight;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    });
    let pages = 1;
    await toBottom();
    const first = (await shownKeys(page)).length;
    assert.ok(first < total, `the first page holds ${first} of ${total} keys`);
    await toBottom();
    while (await page.getByTestId("load-more").count()) {
      await page.getByTestId("load-more").click();
      await page.waitForFunction(() => !document.querySelector("[data-testid=load-more]:disabled"));
      pages++;
      assert.ok(pages < 40, "the listing ends");
      await toBottom();
    }
    assert.ok(pages > 2, `more than one page (${pages})`);
    assert.equal((await shownKeys(page)).length, total);

    await search(page, `${tag}:user:*`);
    assert.deepEqual(await shownKeys(page), [`${tag}:user:1:name`, `${tag}:user:2:name`]);
    assert.equal(await page.getByTestId("load-more").count(), 0);

    // The key menu: Search > a prefix searches for every key under it.
    await page.getByLabel("Search...").fill("");
    await page.locator("[data-testid=key-list] [data-key]").first().waitFor();
    await search(page, `${tag}:page:00*`);
    await page.evaluate((prefix) => { window.__menus = []; window.__menuAnswer = ["Search", prefix]; }, `${tag}:page`);
    await page.locator(`[data-key="${tag}:page:001"]`).click({ button: "right" });
    const menu = await page.evaluate(() => window.__menus.at(-1));
    assert.deepEqual(menu.map((i) => i.label), ["Copy Key", "Search", "Delete"]);
    assert.deepEqual(menu[1].items.map((i) => i.label), ["Full Key Name", tag, `${tag}:page`]);
    assert.equal(menu[2].enabled, true);
    await page.waitForFunction((want) => document.querySelector("input[aria-label='Search...']").value === want, `${tag}:page*`);
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=key-list] [data-key]").length > 20);
    assert.ok((await shownKeys(page)).every((k) => k.startsWith(`${tag}:page`)));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("opens every value type with its store data; edits a hash field in the console; deletes a key", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection());
    await search(page, `${tag}-*`);
    const cases = [
      ["str", "string", JSON.stringify({ type: "string", value: "hello" }, null, 2)],
      ["list", "list", JSON.stringify({ type: "list", value: ["a", "b", "c"] }, null, 2)],
      ["set", "set", JSON.stringify({ type: "set", value: ["x"] }, null, 2)],
      ["zset", "zset", JSON.stringify({ type: "zset", value: [{ key: "m", score: "1.5" }] }, null, 2)],
      ["hash", "hash", JSON.stringify({ type: "hash", value: [{ key: "f", value: "v1" }, { key: "g", value: "w" }] }, null, 2)],
      ["stream", "stream", JSON.stringify({ type: "stream", value: [{ id: "1-1", fields: [{ key: "field", value: "value" }] }] }, null, 2)],
    ];
    for (const [name, type, text] of cases) {
      const key = `${tag}-${name}`;
      await page.locator(`[data-testid=key-list] [data-key="${key}"]`).click();
      const detail = page.locator(`[data-testid=kv-detail][data-key="${key}"]`);
      await detail.getByTestId("kv-value-text").waitFor();
      const shown = await detail.getByTestId("kv-value-text").inputValue();
      assert.equal(shown, text);
      assert.equal(await detail.getByLabel("Type").inputValue(), type);
      assert.match(await detail.locator("[data-field='Memory Usage']").innerText(), /\d+ (B|KB)/);
      assert.match(await detail.locator("[data-field='Expiration']").innerText(), /No expiration/);
      assert.match(await detail.getByTestId("kv-footer").innerText(), /\d+(ms|s)/);
      assert.equal(await page.locator(`[data-key="${key}"].ws-row.selected`).count(), 1);
    }
    assert.deepEqual(await page.locator(".ws-tab").evaluateAll((t) => t.map((x) => x.dataset.key)), cases.map(([n]) => `kv:${db}.${tag}-${n}`));

    // A key with a time to live shows when it expires and how far off that is.
    await page.locator(`[data-key="${tag}-expiring"]`).click();
    const expiring = page.locator(`[data-testid=kv-detail][data-key="${tag}-expiring"]`);
    await expiring.getByTestId("kv-until").waitFor();
    assert.match(await expiring.locator("[data-field='Expiration']").innerText(), /\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}/);
    assert.match(await expiring.getByTestId("kv-until").innerText(), /in (59|60) ?m/);

    // The download writes the text the view shows.
    const saved = join(files, "hash.json");
    await page.locator(`[data-key="${tag}-hash"].ws-row`).click();
    await page.evaluate((path) => { window.__saveAnswer = path; }, saved);
    await page.locator(`[data-testid=kv-detail][data-key="${tag}-hash"]`).getByRole("button", { name: "Download" }).click();
    for (let i = 0; i < 50; i++) { try { readFileSync(saved); break; } catch { await new Promise((r) => setTimeout(r, 100)); } }
    assert.equal(readFileSync(saved, "utf8"), cases[4][2]);

    // The browser does not write values: the console does, and the detail's refresh shows it.
    const input = await openConsole(page);
    await chooseDatabase(page);
    const card = await run(page, input, `HSET ${tag}-hash f v2`);
    assert.equal(await card.getAttribute("data-state"), "ok");
    assert.equal(redis("HGET", `${tag}-hash`, "f"), "v2");
    await page.locator(`[data-key="${tag}-hash"].ws-row`).click();
    const hash = page.locator(`[data-testid=kv-detail][data-key="${tag}-hash"]`);
    await hash.getByRole("button", { name: "Refresh" }).click();
    await page.waitForFunction((key) => document.querySelector(`[data-testid=kv-detail][data-key="${key}"] textarea`)?.value.includes('"v2"'), `${tag}-hash`);

    // Delete from the key menu, confirmed; the key's open tab closes.
    await page.locator(`[data-key="${tag}-doomed"].ws-row`).click();
    await page.evaluate(() => { window.__menuAnswer = ["Delete"]; });
    await page.locator(`[data-key="${tag}-doomed"].ws-row`).click({ button: "right" });
    const box = page.getByRole("alertdialog");
    await box.waitFor();
    assert.equal(await box.locator("#messagebox-title").innerText(), "Delete");
    assert.match(await box.innerText(), new RegExp(`Are you sure you want to delete '${tag}-doomed'\\?`));
    assert.deepEqual(await box.locator("button").allInnerTexts(), ["Cancel", "Delete"]);
    await box.getByRole("button", { name: "Delete" }).click();
    await page.locator(`[data-key="${tag}-doomed"].ws-row`).waitFor({ state: "detached" });
    assert.equal(redis("EXISTS", `${tag}-doomed`), "0");
    assert.equal(await page.locator(`.ws-tab[data-key="kv:${db}.${tag}-doomed"]`).count(), 0);
    await page.screenshot({ path: join(output, "key-detail-chromium.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the console: replies by kind, errors in red, history, clear, and a file path with a quote", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection());
    const input = await openConsole(page);
    await page.getByTestId("kv-console-namespace").filter({ hasText: "0" }).waitFor();
    await page.getByTestId("kv-console-namespace").click();
    assert.equal(await page.getByRole("menu", { name: "Database" }).locator(".ws-menu-label").innerText(), "Database");
    await page.getByRole("menuitemradio", { name: db }).click();
    await page.getByTestId("kv-console-namespace").filter({ hasText: db }).waitFor();

    const text = await run(page, input, `  GET ${tag}-str`);
    assert.equal(await text.getByTestId("kv-card-command").innerText(), `  GET ${tag}-str`);
    assert.equal(await text.getByTestId("kv-card-text").innerText(), "hello");
    await text.getByRole("button", { name: "Debug" }).click();
    assert.match(await text.getByTestId("kv-card-debug").innerText(), /hello/);

    const list = await run(page, input, `LRANGE ${tag}-list 0 -1`);
    assert.deepEqual(await list.locator("[data-testid=kv-card-lines] .kv-card-index").allInnerTexts(), ["1", "2", "3"]);
    assert.deepEqual(await list.locator("[data-testid=kv-card-lines] li span:last-child").allInnerTexts(), ["a", "b", "c"]);

    const map = await run(page, input, `HGETALL ${tag}-hash`);
    assert.ok(await map.locator("[data-testid=kv-card-map], [data-testid=kv-card-lines]").count());

    const unknown = await run(page, input, "NOSUCHCOMMAND x");
    assert.equal(await unknown.getAttribute("data-state"), "error");
    assert.match(await unknown.getByTestId("kv-card-error").innerText(), /unknown command/i);
    const select = await run(page, input, "SELECT 1");
    assert.equal(await select.getByTestId("kv-card-error").innerText(),
      "Error: The 'SELECT' command has been disabled, please select directly from the database list.");

    // History: trimmed, distinct, newest last; arrows browse it.
    await run(page, input, `GET ${tag}-str`);
    assert.equal(await input.inputValue(), "");
    await input.press("ArrowDown");
    assert.equal(await input.inputValue(), "");
    await input.press("ArrowUp");
    assert.equal(await input.inputValue(), `GET ${tag}-str`);
    await input.press("ArrowUp");
    assert.equal(await input.inputValue(), "SELECT 1");
    await input.press("ArrowDown");
    await input.press("ArrowDown");
    assert.equal(await input.inputValue(), "");

    // Ctrl+O puts a chosen path in as one word, a quote inside it escaped; Redis stores exactly that path.
    const path = `${files}/my dir/say "hi".txt`;
    await page.evaluate((p) => { window.__openAnswer = p; }, path);
    await input.fill(`SET ${tag}-path`);
    await input.press("Control+o");
    await page.waitForFunction(() => document.querySelector("input[aria-label=Command]").value.includes("say"));
    assert.equal(await input.inputValue(), `SET ${tag}-path "${files}/my dir/say \\"hi\\".txt"`);
    const stored = await run(page, input, await input.inputValue());
    assert.equal(await stored.getAttribute("data-state"), "ok");
    assert.equal(redis("GET", `${tag}-path`), path);

    const count = await page.getByTestId("kv-card").count();
    assert.ok(count >= 7);
    await page.screenshot({ path: join(output, "key-console-chromium.png") });
    await input.fill("   clear  ");
    await input.press("Enter");
    await page.getByTestId("empty-logo").waitFor();
    await input.press("ArrowUp");
    assert.equal(await input.inputValue(), "clear");
    await run(page, input, "PING");
    await page.keyboard.press("Control+k");
    await page.getByTestId("kv-card").first().waitFor({ state: "detached" });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a read-only connection disables Delete, and the back end refuses writes", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection(true));
    await search(page, `${tag}-*`);
    await page.evaluate(() => { window.__menus = []; window.__menuAnswer = ["Delete"]; });
    await page.locator(`[data-key="${tag}-str"].ws-row`).click({ button: "right" });
    await page.waitForFunction(() => window.__menus.length === 1);
    const menu = await page.evaluate(() => window.__menus[0]);
    assert.equal(menu.find((i) => i.label === "Delete").enabled, false);
    assert.equal(await page.getByRole("alertdialog").count(), 0);

    const refused = await page.evaluate(async (key) => {
      try { await window.__VELMORINE_IPC__.invoke("kv_delete", { namespace: "2", key: { type: "string", value: key } }); return "deleted"; } catch (e) { return e; }
    }, `${tag}-str`);
    assert.equal(refused, "Error: The current connection is 'Read-only' mode");
    assert.equal(redis("EXISTS", `${tag}-str`), "1");

    const input = await openConsole(page);
    await chooseDatabase(page);
    const write = await run(page, input, `SET ${tag}-str changed`);
    assert.equal(await write.getByTestId("kv-card-error").innerText(), "Error: The current connection is 'Read-only' mode");
    assert.equal(redis("GET", `${tag}-str`), "hello");
    const read = await run(page, input, `GET ${tag}-str`);
    assert.equal(await read.getByTestId("kv-card-text").innerText(), "hello");
    assert.deepEqual(problems, []);
    await page.close();
  });
});
