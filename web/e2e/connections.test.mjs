// The connection manager end to end: through the real loopback bridge and the
// application's command table (VELMORINE_WEB_BASE_URL), against the real
// PostgreSQL peer (VELMORINE_PG_*). A browser tab has no native menus or file
// dialogs, so the test answers those two shell operations itself; everything
// else (store, test, URL text, files, windows) is the application's own.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, launchProfile, output, servePages, watchedPage } from "./support/browser.mjs";
import { external as base, needs } from "./support/peers.mjs";

const pg = process.env.VELMORINE_PG_PORT
  ? { host: process.env.VELMORINE_PG_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_PG_PORT), password: process.env.VELMORINE_PG_PASSWORD, database: process.env.VELMORINE_PG_DATABASE }
  : null;
const { skip } = needs("the PostgreSQL peer");

let profile;
let context;
let work;
const run = Math.random().toString(36).slice(2, 8);

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), "velmorine-connections-"));
  profile = await launchProfile({ viewport: { width: 960, height: 640 }, locale: "en-US" });
  context = profile.context;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(base).origin });
});

after(async () => {
  await profile?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function findItem(items, label) {
  for (const item of items) {
    if (item.label === label && item.id !== undefined) return item.id;
    const inner = item.items ? findItem(item.items, label) : null;
    if (inner !== null) return inner;
  }
  return null;
}

/** The manager page, with the native menu and the file dialogs answered from `shell`. */
async function openManager() {
  const { page, problems } = await watchedPage(context, {
    console: (m) => /Content Security Policy|Refused to/i.test(m.text()) && `console: ${m.text()}`,
  });
  const shell = { menu: [], open: [], save: [], menus: [] };
  const answer = (route, value) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(value) });
  await page.route(/\/__ipc\/shell%3Amenu_popup$/, (route) => {
    const { items } = route.request().postDataJSON();
    shell.menus.push(items);
    const label = shell.menu.shift();
    return answer(route, label === undefined ? null : findItem(items, label));
  });
  await page.route(/\/__ipc\/shell%3Adialog_open$/, (route) => answer(route, shell.open.shift() ?? null));
  await page.route(/\/__ipc\/shell%3Adialog_save$/, (route) => answer(route, shell.save.shift() ?? null));
  await page.goto(base + "/connections.html");
  await page.getByTestId("window-title").waitFor();
  return { page, shell, problems };
}

const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__VELMORINE_IPC__.invoke(c, a), [cmd, args]);
const item = (page, name) => page.locator(".connection-item", { hasText: name });
const field = (page, label) => page.getByLabel(label, { exact: true });

async function messageBox(page) {
  const box = page.getByRole("alertdialog");
  await box.waitFor();
  return { box, title: await box.locator("#messagebox-title").innerText(), text: await box.innerText() };
}

async function newConnection(page, shell, kind, name) {
  shell.menu.push(kind);
  await page.getByRole("button", { name: "New Connection" }).click();
  await field(page, "Name").waitFor();
  assert.equal(await field(page, "Name").inputValue(), `New ${kind}`);
  await field(page, "Name").fill(name);
}

async function fillPostgres(page, password) {
  await field(page, "Host").fill(pg.host);
  await field(page, "Port").fill(String(pg.port));
  await field(page, "User").fill("scram_user");
  await field(page, "Password").fill(password);
  await field(page, "Database").fill(pg.database);
}

async function bridgeWindowUrl(label) {
  const log = process.env.VELMORINE_BRIDGE_LOG;
  assert.ok(log, "the bridge's output is known (VELMORINE_BRIDGE_LOG)");
  const end = Date.now() + 10_000;
  for (;;) {
    const line = readFileSync(log, "utf8").split("\n").find((l) => l.startsWith(`window ${label} `));
    if (line) return line.slice(`window ${label} `.length);
    if (Date.now() > end) throw new Error(`no window ${label} in the bridge's output`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe("connection manager through the real bridge", { skip }, () => {
  const pgName = `PG peer ${run}`;
  const liteName = `Lite file ${run}`;

  test("a PostgreSQL connection: Test shows the server's version, Save lists it", async () => {
    const { page, shell, problems } = await openManager();
    await newConnection(page, shell, "PostgreSQL", pgName);
    await fillPostgres(page, pg.password);
    await page.getByRole("button", { name: "Test", exact: true }).click();
    const result = await messageBox(page);
    assert.equal(result.title, "Connection successful");
    assert.match(result.text, /PostgreSQL 15/);
    await result.box.getByRole("button", { name: "Ok" }).click();

    const saveButton = page.getByRole("button", { name: "Save", exact: true });
    await saveButton.click();
    // The check mark stays 1.5 s, across the form's rebuild for the stored item.
    await page.locator('button[data-saved="true"]:disabled', { hasText: "Save" }).waitFor();
    await item(page, pgName).waitFor();
    assert.equal(await item(page, pgName).getAttribute("aria-selected"), "true");
    const stored = (await invoke(page, "connection_list")).find((c) => c.name === pgName);
    assert.equal(stored.config.type, "PostgreSQL");
    assert.deepEqual({ ...stored.config.options, password: "?" }, {
      host: pg.host, port: pg.port, user: "scram_user", password: "?", database: pg.database, readonly: false, initial: null,
      tls: { mode: "Preferred", config: { cert: null, key: null, ca: null } }, proxy: null,
    });
    // A second Save updates the stored connection instead of storing it again.
    await page.locator('button[data-saved="false"]', { hasText: "Save" }).waitFor();
    await field(page, "Database").fill(pg.database);
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.waitForTimeout(300);
    assert.equal((await invoke(page, "connection_list")).filter((c) => c.name === pgName).length, 1);
    assert.deepEqual(problems, []);
    await page.screenshot({ path: join(output, "connections-form.png") });
    await page.close();
  });

  test("an MSSQL connection keeps the certificate trust switch", async () => {
    const { page, shell, problems } = await openManager();
    const name = `MSSQL ${run}`;
    await newConnection(page, shell, "MSSQL", name);
    await field(page, "Host").fill("127.0.0.1");
    await field(page, "User").fill("sa");
    await page.getByRole("tab", { name: "Security" }).click();
    const trust = page.getByRole("radiogroup", { name: "Certificate" });
    assert.equal(await trust.getByRole("radio", { name: "System" }).getAttribute("aria-checked"), "true");
    await trust.getByRole("radio", { name: "Allow Invalid Certs" }).click();
    await page.getByText("Warning: Any certificate from any site will be used with trust", { exact: false }).waitFor();
    await page.screenshot({ path: join(output, "connections-mssql-security.png") });
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await item(page, name).waitFor();
    const stored = (await invoke(page, "connection_list")).find((c) => c.name === name);
    assert.equal(stored.config.type, "MSSQL");
    assert.equal(stored.config.options.trust_server_certificate, true);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a SQLite file connection opens into its database window", async () => {
    const { page, shell } = await openManager();
    const file = join(work, "lite.db");
    await newConnection(page, shell, "SQLite", liteName);
    await field(page, "Database").fill(file);
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await item(page, liteName).waitFor();
    const cid = (await invoke(page, "connection_list")).find((c) => c.name === liteName).cid;
    await item(page, liteName).dblclick();
    const url = await bridgeWindowUrl(cid);
    const db = await context.newPage();
    await db.goto(url);
    await db.getByTestId("window-title").filter({ hasText: liteName }).waitFor();
    await db.locator("main .empty-logo").waitFor(); // connected
    await invoke(db, "sql_execute", { sql: "CREATE TABLE opened_from_manager (x INTEGER)" });
    assert.ok(existsSync(file) && statSync(file).size > 0, "the window's connection is the file");
    await db.close();
    await page.close();
  });

  test("reorder is stored; search finds by fuzzy name and is kept by the back end", async () => {
    const { page } = await openManager();
    const order = async () => (await invoke(page, "connection_list")).map((c) => c.name);
    const before = await order();
    assert.ok(before.indexOf(pgName) < before.indexOf(liteName));
    const from = await item(page, pgName).boundingBox();
    const to = await item(page, liteName).boundingBox();
    await page.mouse.move(from.x + 20, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, to.y + to.height - 2, { steps: 8 });
    await page.mouse.up();
    const expected = before.filter((n) => n !== pgName);
    expected.splice(expected.indexOf(liteName) + 1, 0, pgName);
    for (let i = 0; i < 50 && JSON.stringify(await order()) !== JSON.stringify(expected); i++) await page.waitForTimeout(100);
    assert.deepEqual(await order(), expected);

    const search = page.getByRole("searchbox");
    await search.fill(`pgpeer${run}`);
    await page.locator(".connection-item").first().filter({ hasText: pgName }).waitFor();
    assert.equal(await page.locator(".connection-item").count(), 1);
    assert.equal(await invoke(page, "get_connections_search"), `pgpeer${run}`);
    // While a search is committed a drag changes nothing.
    const only = await item(page, pgName).boundingBox();
    await page.mouse.move(only.x + 20, only.y + 5);
    await page.mouse.down();
    await page.mouse.move(only.x + 20, only.y + 200, { steps: 5 });
    await page.mouse.up();
    assert.deepEqual(await order(), expected);
    // Down highlights the first match, Enter opens it.
    await search.press("ArrowDown");
    await page.locator(".connection-item.highlighted", { hasText: pgName }).waitFor();
    await search.press("Escape");
    await page.locator(".connection-item", { hasText: liteName }).waitFor();
    assert.equal(await invoke(page, "get_connections_search"), "");
    await page.close();
  });

  test("export leaves secrets out unless asked; import reads the file back under new ids", async () => {
    const { page, shell } = await openManager();
    const plain = join(work, "plain.json");
    const full = join(work, "full.json");
    for (const [path, withSecrets] of [[plain, false], [full, true]]) {
      shell.menu.push("Export");
      shell.save.push(path);
      await page.getByRole("button", { name: "…" }).click();
      const dialog = page.getByTestId("export-dialog");
      await dialog.getByText("The file (.json) to be exported is not encrypted. Please securely store it!").waitFor();
      const box = dialog.getByRole("checkbox");
      assert.equal(await box.isChecked(), false);
      if (withSecrets) await box.check();
      await dialog.getByRole("button", { name: "Export" }).click();
      for (let i = 0; i < 50 && !existsSync(path); i++) await page.waitForTimeout(100);
    }
    const exported = JSON.parse(readFileSync(plain, "utf8"));
    assert.equal(exported.version, 1);
    const entry = exported.connections.find((c) => c.name === pgName);
    assert.equal(entry.cid, undefined);
    assert.equal(entry.config.options.password, "");
    assert.equal(JSON.parse(readFileSync(full, "utf8")).connections.find((c) => c.name === pgName).config.options.password, pg.password);

    const count = (await invoke(page, "connection_list")).length;
    shell.menu.push("Import");
    shell.open.push(full);
    await page.getByRole("button", { name: "…" }).click();
    for (let i = 0; i < 50 && (await invoke(page, "connection_list")).length !== count * 2; i++) await page.waitForTimeout(100);
    const list = await invoke(page, "connection_list");
    assert.equal(list.length, count * 2);
    const copies = list.filter((c) => c.name === pgName);
    assert.equal(copies.length, 2);
    assert.notEqual(copies[0].cid, copies[1].cid);
    assert.deepEqual(copies[1].config, copies[0].config);
    await page.locator(".connection-item", { hasText: pgName }).nth(1).waitFor();

    // A refused file: nothing is stored and the box says why.
    const v2 = join(work, "v2.json");
    writeFileSync(v2, JSON.stringify({ version: 2, connections: [entry] }));
    shell.menu.push("Import");
    shell.open.push(v2);
    await page.getByRole("button", { name: "…" }).click();
    const refused = await messageBox(page);
    assert.equal(refused.title, "Error");
    assert.match(refused.text, /Unsupported file format version/);
    await refused.box.getByRole("button", { name: "Ok" }).click();
    assert.equal((await invoke(page, "connection_list")).length, count * 2);
    await page.close();
  });

  test("an imported exec: reference runs only after the user allows it", async () => {
    const { page, shell } = await openManager();
    const name = `Imported exec ${run}`;
    const file = join(work, "exec.json");
    const config = { type: "PostgreSQL", options: {
      host: pg.host, port: pg.port, user: "scram_user", password: `exec: echo ${pg.password}`, database: pg.database, readonly: false,
      initial: null, tls: { mode: "Preferred", config: { cert: null, key: null, ca: null } }, proxy: null } };
    writeFileSync(file, JSON.stringify({ version: 1, connections: [{ name, config }] }));
    shell.menu.push("Import");
    shell.open.push(file);
    await page.getByRole("button", { name: "…" }).click();
    await item(page, name).click();
    assert.equal(await page.getByTestId("secret-badge").innerText(), "EXEC");
    const testButton = page.getByRole("button", { name: "Test", exact: true });
    await testButton.click();
    let box = await messageBox(page);
    assert.equal(box.title, "Allow external secrets?");
    assert.match(box.text, /exec: echo/);
    await box.box.getByRole("button", { name: "Cancel" }).click();
    await page.waitForTimeout(300);
    assert.equal(await page.getByRole("alertdialog").count(), 0, "refused: nothing ran");
    await testButton.click();
    box = await messageBox(page);
    await box.box.getByRole("button", { name: "Allow" }).click();
    box = await messageBox(page);
    assert.equal(box.title, "Connection successful");
    await box.box.getByRole("button", { name: "Ok" }).click();
    await testButton.click();
    assert.equal((await messageBox(page)).title, "Connection successful", "asked once only");
    await page.getByRole("alertdialog").getByRole("button", { name: "Ok" }).click();
    await page.close();
  });

  test("Copy as URL and Import from URL round trip through the back end's URL text", async () => {
    const { page, shell } = await openManager();
    shell.menu.push("Copy as URL");
    await item(page, pgName).first().click({ button: "right" });
    let copied = "";
    for (let i = 0; i < 50 && !copied.startsWith("postgresql:"); i++) {
      copied = await page.evaluate(() => navigator.clipboard.readText());
      if (!copied.startsWith("postgresql:")) await page.waitForTimeout(100);
    }
    assert.equal(copied, `postgresql://scram_user@${pg.host}:${pg.port}/${pg.database}?name=PG+peer+${run}`);
    shell.menu.push("Import from URL");
    await page.getByRole("button", { name: "New Connection" }).click();
    const dialog = page.getByTestId("import-url-dialog");
    const area = dialog.getByRole("textbox");
    for (let i = 0; i < 50 && (await area.inputValue()) !== copied; i++) await page.waitForTimeout(100);
    assert.equal(await area.inputValue(), copied, "the clipboard's URL is offered");
    await dialog.getByRole("button", { name: "Import" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await field(page, "Name").inputValue(), pgName);
    assert.equal(await field(page, "Port").inputValue(), String(pg.port));
    assert.equal(await field(page, "Password").inputValue(), "");

    // decode_url answers the user information and the path still percent-encoded: the page reads them back as typed.
    shell.menu.push("Import from URL");
    await page.getByRole("button", { name: "New Connection" }).click();
    await area.fill("postgresql://u%40s%3Ae%2Fr:p%40ss%3Aw%2Frd%25@db.example:5432/my%20db%C3%A9?name=Reserved");
    await dialog.getByRole("button", { name: "Import" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await field(page, "Name").inputValue(), "Reserved");
    assert.equal(await field(page, "User").inputValue(), "u@s:e/r");
    assert.equal(await field(page, "Password").inputValue(), "p@ss:w/rd%");
    assert.equal(await field(page, "Database").inputValue(), "my dbé");

    shell.menu.push("Import from URL");
    await page.getByRole("button", { name: "New Connection" }).click();
    await area.fill("oracle://somewhere");
    await dialog.getByRole("button", { name: "Import" }).click();
    const box = await messageBox(page);
    assert.equal(box.title, "Error");
    assert.match(box.text, /Unsupported protocol/);
    await box.box.getByRole("button", { name: "Ok" }).click();
    await dialog.waitFor(); // kept open
    await page.keyboard.press("Escape");
    await page.close();
  });

  test("delete asks, then removes the connection", async () => {
    const { page, shell } = await openManager();
    const before = (await invoke(page, "connection_list")).filter((c) => c.name === pgName).length;
    shell.menu.push("Delete");
    await item(page, pgName).last().click({ button: "right" });
    const box = await messageBox(page);
    assert.equal(box.title, "Delete Connection");
    assert.match(box.text, new RegExp(`Are you sure you want to delete '${pgName}'\\?`));
    await box.box.getByRole("button", { name: "Delete" }).click();
    for (let i = 0; i < 50 && (await invoke(page, "connection_list")).filter((c) => c.name === pgName).length === before; i++) await page.waitForTimeout(100);
    assert.equal((await invoke(page, "connection_list")).filter((c) => c.name === pgName).length, before - 1);
    await page.locator(".connection-item", { hasText: pgName }).nth(before - 1).waitFor({ state: "detached" });
    await page.screenshot({ path: join(output, "connections-manager.png") });
    await page.close();
  });
});

// Page behaviour that needs no back end: the stub bridge's two connections and its call log.
describe("connection manager on the stub bridge", { skip: base ? "needs the stub bridge's log" : false }, () => {
  let server;
  let browser;
  before(async () => {
    server = await servePages();
    browser = await launchBrowser({ quiet: true });
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  const log = async () => (await fetch(server.url + "/__stub/log")).json();

  test("arrow keys move the highlight; a drag is stored only while no search is committed", async () => {
    const page = await browser.newPage({ viewport: { width: 960, height: 600 } });
    await page.goto(server.url + "/connections.html?label=manager-keys");
    const search = page.getByRole("searchbox");
    await page.locator(".connection-item").nth(1).waitFor();
    assert.ok(await search.evaluate((el) => el === document.activeElement), "the search box has the focus");
    await search.press("ArrowUp");
    assert.equal(await page.locator(".connection-item.highlighted").count(), 0, "Up without a highlight does nothing");
    await search.press("ArrowDown");
    await page.locator(".connection-item.highlighted", { hasText: "Local Postgres" }).waitFor();
    await search.press("ArrowDown");
    await search.press("ArrowDown");
    await page.locator(".connection-item.highlighted", { hasText: "Cache" }).waitFor();
    await search.press("ArrowUp");
    await page.locator(".connection-item.highlighted", { hasText: "Local Postgres" }).waitFor();

    const drag = async () => {
      const from = await page.locator(".connection-item").nth(0).boundingBox();
      const to = await page.locator(".connection-item").last().boundingBox();
      await page.mouse.move(from.x + 20, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(from.x + 20, to.y + to.height - 2, { steps: 6 });
      await page.mouse.up();
    };
    const sorts = async () => (await log()).filter((c) => c.label === "manager-keys" && c.cmd === "connection_sort");
    await search.fill("cache");
    // The list is filtered once the search's typing pause is over; on a loaded machine that can take a while.
    await page.locator(".connection-item").nth(1).waitFor({ state: "detached", timeout: 10_000 });
    assert.equal(await page.locator(".connection-item").count(), 1);
    await drag();
    await page.waitForTimeout(200);
    assert.deepEqual(await sorts(), [], "no reorder while a search is committed");
    await search.fill("");
    await page.locator(".connection-item").nth(1).waitFor();
    await drag();
    await page.locator(".connection-item").first().filter({ hasText: "Cache" }).waitFor();
    const sent = await sorts();
    assert.equal(sent.length, 1);
    assert.deepEqual(sent[0].args.cids, ["0b6f8e1a-2c3d-4e5f-8a9b-0c1d2e3f4a5b", "6f1c2f1e-5b0a-4c55-9d8e-1f2a3b4c5d6e"]);
    const commits = (await log()).filter((c) => c.label === "manager-keys" && c.cmd === "set_connections_search").map((c) => c.args.value);
    assert.deepEqual(commits, ["cache", ""], "the committed text follows the typing, not every key");
    await page.close();
  });

  test("the form of every kind draws each of its tabs under the page's CSP", async () => {
    const page = await browser.newPage({ viewport: { width: 960, height: 640 } });
    const problems = [];
    page.on("pageerror", (e) => problems.push(e.message));
    page.on("console", (m) => { if (/Content Security Policy|Refused to/i.test(m.text())) problems.push(m.text()); });
    let choice = null;
    await page.route(/\/__stub\/invoke\/shell%3Amenu_popup$/, (route) => {
      const { items } = route.request().postDataJSON();
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(findItem(items, choice)) });
    });
    await page.goto(server.url + "/connections.html?label=manager-kinds");
    const kinds = ["BigQuery", "chDB", "ClickHouse", "Cloudflare D1", "Cloudflare Workers KV", "CockroachDB", "Databend", "Databricks", "DuckDB",
      "Korvanta", "Manticore Search", "MariaDB", "MSSQL", "MySQL", "PostgreSQL", "PGlite", "Presto", "QuestDB", "R2 SQL", "Redis",
      "Rqlite", "S3", "SQLCipher", "SQLite", "Trino", "Turso", "Workers Analytics Engine"];
    for (const kind of kinds) {
      choice = kind;
      await page.getByRole("button", { name: "New Connection" }).click();
      await page.locator(`.connection-form[data-kind="${kind}"]`).waitFor();
      assert.equal(await field(page, "Name").inputValue(), `New ${kind}`);
      const tabs = await page.getByRole("tab").allInnerTexts();
      assert.equal(tabs[0], "General", kind);
      for (const tab of tabs) {
        await page.getByRole("tab", { name: tab }).click();
        await page.getByRole("tabpanel").waitFor();
      }
    }
    // Port text: leading digits, nothing out of range.
    choice = "PostgreSQL";
    await page.getByRole("button", { name: "New Connection" }).click();
    const port = field(page, "Port");
    await port.fill("5432abc");
    assert.equal(await port.inputValue(), "5432");
    await port.fill("70000");
    assert.equal(await port.inputValue(), "");
    // A reference is shown in the clear with its badge.
    await field(page, "Password").fill("  env:PGPASS");
    assert.equal(await page.getByTestId("secret-badge").innerText(), "ENV");
    assert.equal(await field(page, "Password").getAttribute("type"), "text");
    assert.deepEqual(problems, []);
    await page.close();
  });
});
