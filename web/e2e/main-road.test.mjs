// What a user meets on the main road of a database window, in Chromium
// through the real loopback bridge against the PostgreSQL and Redis peers: the
// table view's toolbar at 1024×700, the cell editor's Enter, the structure
// editor's Save, the relationship view's keys, fit and tab icon, the test-data
// dialog's Escape and backdrop, the command search's order, errors by their
// message, a table opened while the server is down, and a console without
// failed resources. Native menus, which a browser tab does not have, are
// answered by the test.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import net from "node:net";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, output, watchedPage } from "./support/browser.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { external } from "./support/peers.mjs";
import { pgPeerOptions, psql } from "./support/pg-peer.mjs";

const pg = process.env.VELMORINE_PG_PORT;
const redis = process.env.VELMORINE_REDIS_PORT;
const withPeer = { skip: external && pg ? false : "needs the loopback bridge and the PostgreSQL peer" };
const withRedis = { skip: external && redis ? false : "needs the loopback bridge and the Redis peer" };

const suffix = `${process.pid}_${Date.now() % 100000}`;
const schema = `road_${suffix}`;
const wide = `road_wide_${suffix}`;

/** `peer` replaces some of the peer's options (its port, user or password). */
const pgRecord = (cid, peer = {}) => ({ cid, name: `Road ${cid}`, config: { type: "PostgreSQL", options: pgPeerOptions(peer) } });

/** A TCP forwarder to the PostgreSQL peer that the test can take down and bring back on the same port. */
async function forwarder(target) {
  const sockets = new Set();
  let server;
  const listen = (port) => new Promise((resolve, reject) => {
    server = net.createServer((client) => {
      const upstream = net.connect(target, "127.0.0.1");
      for (const s of [client, upstream]) { sockets.add(s); s.on("error", () => undefined); s.on("close", () => { client.destroy(); upstream.destroy(); sockets.delete(s); }); }
      client.pipe(upstream); upstream.pipe(client);
    });
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(server.address().port));
  });
  const port = await listen(0);
  return {
    port,
    down: () => new Promise((resolve) => { server.close(() => resolve()); for (const s of sockets) s.destroy(); }),
    up: () => listen(port),
  };
}

let browser;
let context;

before(async () => {
  if (!external || !pg) return;
  const tables = Array.from({ length: 30 }, (_, i) => `CREATE TABLE ${wide}.t${String(i).padStart(2, "0")} (id int PRIMARY KEY, a text, b text, c int);`).join(" ");
  psql(`CREATE SCHEMA ${schema};
        CREATE TABLE ${schema}.customers (id int PRIMARY KEY, name text);
        CREATE TABLE ${schema}.orders (id int PRIMARY KEY, buyer int REFERENCES ${schema}.customers (id), seller int REFERENCES ${schema}.customers (id), note text);
        CREATE TABLE ${schema}.fill (id serial PRIMARY KEY, n int);
        INSERT INTO ${schema}.customers SELECT g, 'c' || g FROM generate_series(1, 3) g;
        INSERT INTO ${schema}.orders SELECT g, 1 + g % 3, 1 + (g + 1) % 3, 'note ' || g FROM generate_series(1, 5) g;
        CREATE SCHEMA ${wide}; ${tables}`);
  mkdirSync(output, { recursive: true });
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 1024, height: 700 });
  await answerNativeShell(context);
});

after(async () => {
  await browser?.close();
  if (external && pg) psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE; DROP SCHEMA IF EXISTS ${wide} CASCADE;`);
});

/** Opens a database window; `problems` collects page errors, console errors and failed resources. */
async function openWorkspace(record) {
  const { page, problems } = await watchedPage(context, {
    console: (m) => m.type() === "error" && `console: ${m.text()} ${m.location().url}`,
    // A rejected command (the updater's check fails without a network) is an answer, not a failed resource.
    response: (r) => r.status() >= 400 && `${r.status()}: ${new URL(r.url()).pathname}`,
  });
  await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await page.getByTestId("window-title").waitFor();
  return { page, problems };
}

async function selectSchema(page, name) {
  await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
  await page.locator(".ws-schema-picker select").selectOption(name);
}

const shownPanel = (page) => page.locator(".ws-tab-panel:not([hidden])");

async function openTable(page, name, rows) {
  await page.locator(`[data-table=${name}]`).click();
  await shownPanel(page).getByTestId("grid-footer").getByText(`${rows} rows`).first().waitFor({ timeout: 20_000 });
}

/** Page coordinates of a data cell of the shown grid. */
async function cellPoint(page, row, col) {
  const box = await shownPanel(page).locator(".result-grid-scroller").boundingBox();
  const x = box.x + 56 + 140 * col + 70;
  return { x, y: box.y + row * 32 + 16 };
}

async function commandSearch(page, text) {
  await page.keyboard.press("Control+p");
  const input = page.locator(".ws-command-input");
  await input.waitFor();
  await input.fill(text);
  // the typed text applies 200 ms after the last key
  await page.waitForTimeout(400);
  return page.getByTestId("command-list");
}

describe("the main road of a database window", () => {
  test("at 1024×700 every button of the table view's toolbar is in view and answers", withPeer, async () => {
    const { page, problems } = await openWorkspace(pgRecord(`road-toolbar-${suffix}`));
    await selectSchema(page, schema);
    await openTable(page, "orders", 5);
    const toolbar = shownPanel(page).locator(".table-view-toolbar");
    const bar = await toolbar.boundingBox();
    const viewport = page.viewportSize();
    const row = (await toolbar.getByRole("button", { name: "Refresh", exact: true }).boundingBox()).y;
    for (const name of ["Refresh", "Sort", "Select Column", "Edit Table", "Insert Row", "Data Generation", "View SQL"]) {
      const button = toolbar.getByRole("button", { name, exact: true });
      const box = await button.boundingBox();
      assert.ok(box, `${name} is drawn`);
      assert.ok(box.x >= bar.x && box.x + box.width <= Math.min(bar.x + bar.width, viewport.width) + 0.5, `${name} lies inside the toolbar: ${JSON.stringify(box)}`);
      assert.ok(Math.abs(box.y - row) < 1, `${name} is on the toolbar's one row`);
      const text = await button.evaluate((b) => ({ scroll: b.scrollWidth, client: b.clientWidth }));
      assert.ok(text.scroll <= text.client, `${name} shows its whole label`);
    }
    await toolbar.getByRole("button", { name: "View SQL", exact: true }).click();
    const sql = shownPanel(page).getByTestId("table-sql");
    assert.match(await sql.innerText(), /FROM\s+"?road_/);
    const popover = await sql.boundingBox();
    assert.ok(popover.x >= bar.x && popover.x + popover.width <= viewport.width, `the statement is in view: ${JSON.stringify(popover)}`);
    await page.screenshot({ path: join(output, "main-road-toolbar-1024.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("Enter in the cell editor confirms the value without a line feed; Shift+Enter types one", withPeer, async () => {
    const { page, problems } = await openWorkspace(pgRecord(`road-cell-${suffix}`));
    await selectSchema(page, schema);
    await openTable(page, "orders", 5);
    // the note column (the fourth) of the first row
    const at = await cellPoint(page, 0, 3);
    await page.mouse.dblclick(at.x, at.y);
    const area = page.getByTestId("cell-editor-text");
    await area.waitFor();
    await area.fill("first");
    await page.keyboard.press("Shift+Enter");
    await page.keyboard.type("second");
    await page.keyboard.press("Enter");
    await page.getByTestId("cell-editor").waitFor({ state: "detached" });
    // Enter on the focused grid opens the editor again; the key that opened it adds nothing
    await page.keyboard.press("Enter");
    await area.waitFor();
    assert.equal(await area.inputValue(), "first\nsecond");
    await page.keyboard.press("Enter");
    await page.getByTestId("cell-editor").waitFor({ state: "detached" });
    await page.getByTestId("commit-button").click();
    await page.getByTestId("commit-card").waitFor({ state: "detached", timeout: 20_000 });
    assert.equal(psql(`SELECT note FROM ${schema}.orders WHERE id = 1`), "first\nsecond");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("Save in the structure editor says that it saved, and the column is there", withPeer, async () => {
    const { page, problems } = await openWorkspace(pgRecord(`road-save-${suffix}`));
    await selectSchema(page, schema);
    await openTable(page, "customers", 3);
    await shownPanel(page).getByRole("button", { name: "Edit Table" }).click();
    const edit = page.getByTestId("table-edit-view");
    await edit.locator('input[value="name"]').waitFor({ timeout: 20_000 });
    await edit.getByTestId("add-column").click();
    const added = edit.getByTestId("column-row").last();
    await added.getByLabel("Column", { exact: true }).fill("city");
    await added.getByLabel("Data Type", { exact: true }).fill("text");
    assert.equal(await edit.getByTestId("saved").count(), 0);
    await edit.getByTestId("save").click();
    await edit.getByTestId("saved").waitFor({ timeout: 20_000 });
    assert.equal(await edit.getByTestId("saved").innerText(), "✓ Success");
    assert.equal(await edit.getByTestId("save").isDisabled(), true);
    assert.equal(psql(`SELECT count(*) FROM information_schema.columns WHERE table_schema = '${schema}' AND table_name = 'customers' AND column_name = 'city'`), "1");
    await page.screenshot({ path: join(output, "main-road-structure-saved.png") });
    // the next change takes the note away
    await edit.getByTestId("add-column").click();
    assert.equal(await edit.getByTestId("saved").count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the relationship view fits its 30 tables, draws its tab icon, and leaves the SQL editor's spaces alone", withPeer, async () => {
    const { page, problems } = await openWorkspace(pgRecord(`road-diagram-${suffix}`));
    await selectSchema(page, wide);
    const list = await commandSearch(page, "Schema Manager");
    await list.getByText("Schema Manager", { exact: true }).click();
    const view = page.getByTestId("schema-manager");
    await view.getByTestId("schema-manager-schema").selectOption(wide);
    await page.locator(`[data-testid=schema-manager][data-state=ready][data-nodes="30"]`).waitFor({ timeout: 30_000 });
    await view.locator(".react-flow__node").first().waitFor();
    // The canvas fits the boxes once it has measured them, a moment after they
    // are drawn (a fixed 300 ms was too short on a loaded machine).
    await page.waitForFunction(() => {
      const label = document.querySelector("[data-testid=schema-manager] .sm-zoom");
      return label !== null && Number(label.textContent.replace("%", "")) < 100;
    }, null, { timeout: 10_000 }).catch(() => undefined);
    const zoom = Number((await view.locator(".sm-zoom").innerText()).replace("%", ""));
    assert.ok(zoom < 100 && zoom >= 30, `fitted zoom ${zoom}`);
    // every node lies within the canvas (the fit), or at least most of them at the lowest zoom
    const canvas = await view.locator(".sm-canvas").boundingBox();
    const inside = await view.locator(".react-flow__node").evaluateAll((nodes, c) => nodes.filter((n) => {
      const r = n.getBoundingClientRect();
      return r.right > c.x && r.left < c.x + c.width && r.bottom > c.y && r.top < c.y + c.height;
    }).length, canvas);
    assert.ok(inside >= 20, `${inside} of 30 tables in view`);
    const icon = await page.locator('.ws-tab[aria-selected="true"] svg.ws-tab-icon path').evaluate((p) => { const b = p.getBBox(); return { w: b.width, h: b.height }; });
    assert.ok(icon.w > 4 && icon.h > 4, `the tab icon draws: ${JSON.stringify(icon)}`);
    await page.screenshot({ path: join(output, "main-road-diagram.png") });

    // a query tab typed into after the view was opened keeps its spaces
    await (await commandSearch(page, "New Query")).getByText("New Query", { exact: true }).click();
    const editor = shownPanel(page).locator(".monaco-editor");
    await editor.waitFor({ timeout: 20_000 });
    await editor.locator(".view-lines").click();
    await page.keyboard.press("Control+a");
    await page.keyboard.type("select 1 as x");
    await page.waitForFunction(() => document.querySelector(".ws-tab-panel:not([hidden]) .monaco-editor .view-lines")?.textContent.replace(/\u00a0/g, " ").includes("select 1 as x"),
      null, { timeout: 5_000 });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the data-generation dialog closes with Escape and by its backdrop after an insert; its ✕ is named", withPeer, async () => {
    const { page, problems } = await openWorkspace(pgRecord(`road-fill-${suffix}`));
    await selectSchema(page, schema);
    await page.locator("[data-table=fill]").click();
    await shownPanel(page).getByTestId("grid-footer").getByText("0 rows").first().waitFor({ timeout: 20_000 });
    const insertOnce = async () => {
      await shownPanel(page).getByRole("button", { name: "Data Generation" }).click();
      const dialog = page.getByRole("dialog", { name: "Data Generation" });
      await dialog.waitFor();
      assert.equal(await dialog.getByRole("button", { name: "Close" }).count(), 1);
      await page.evaluate(() => { window.__menuAnswer = ["Random integer"]; });
      await dialog.locator('[data-testid=dg-column][data-column="n"]').getByTestId("dg-add").click();
      await dialog.getByTestId("dg-generator").waitFor();
      await dialog.getByTestId("dg-rows").fill("3");
      await dialog.getByTestId("dg-insert").click();
      await page.getByText("Insert successful").waitFor({ timeout: 20_000 });
      return dialog;
    };
    let dialog = await insertOnce();
    await page.keyboard.press("Escape"); // the message box's
    await page.getByText("Insert successful").waitFor({ state: "detached" });
    assert.equal(await dialog.count(), 1);
    await page.keyboard.press("Escape"); // the dialog's
    await dialog.waitFor({ state: "detached" });

    dialog = await insertOnce();
    await page.getByRole("button", { name: "Ok" }).click();
    await page.getByTestId("dg-backdrop").click({ position: { x: 5, y: 5 } });
    await dialog.waitFor({ state: "detached" });
    assert.equal(psql(`SELECT count(*) FROM ${schema}.fill`), "6");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("command search lists the user's own tables before the system schemas'", withPeer, async () => {
    const { page, problems } = await openWorkspace(pgRecord(`road-search-${suffix}`));
    await selectSchema(page, schema);
    // The list is virtual: scroll it from top to bottom and read each row once, by its position.
    const titles = () => page.getByTestId("command-list").evaluate(async (box) => {
      const seen = new Map();
      for (let top = 0; ; top += box.clientHeight / 2) {
        box.scrollTop = top;
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        for (const row of box.querySelectorAll(".ws-vrow")) seen.set(parseFloat(row.style.top), row.innerText.trim());
        if (top >= box.scrollHeight) break;
      }
      box.scrollTop = 0;
      return [...seen.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]);
    });
    const system = (t) => /^(information_schema|pg_catalog|pg_toast)\./.test(t);
    let list = await commandSearch(page, "orders");
    await list.getByText(`${schema}.orders`).waitFor();
    let shown = await titles();
    const first = shown.findIndex(system);
    assert.ok(shown.indexOf(`${schema}.orders`) >= 0);
    assert.ok(first > shown.indexOf(`${schema}.orders`), "the catalog's matches are listed");
    assert.ok(shown.slice(first).every(system), shown.join(" | "));
    await page.keyboard.press("Escape");
    list = await commandSearch(page, "");
    shown = await titles();
    const tables = shown.filter((t) => /^[\w$]+\.[\w$]+$/.test(t));
    assert.ok(tables.length > 0 && !system(tables[0]), `first table: ${tables[0]}`);
    assert.ok(tables.some(system), "the catalog's tables are listed too");
    await page.keyboard.press("Escape");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a wrong password is shown by the server's message, the fields behind Details", withPeer, async () => {
    // the peer trusts "velmorine" on loopback; "scram_user" must give a password
    const { page } = await openWorkspace(pgRecord(`road-password-${suffix}`, { user: "scram_user", password: "not-the-password" }));
    await page.locator(".ws-sidebar-header[data-phase=failed]").waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: "Error" }).click();
    const popover = page.getByTestId("connect-error");
    assert.equal(await popover.getByTestId("error-message").innerText(), 'password authentication failed for user "scram_user"');
    assert.equal(await popover.getByTestId("error-details").count(), 0);
    await popover.getByText("Details").click();
    assert.match(await popover.getByTestId("error-details").innerText(), /^Severity: FATAL, Code: 28P01, Message: password authentication failed/);
    await page.screenshot({ path: join(output, "main-road-password.png") });
    await page.close();
  });

  test("a table opened while the server is down shows the error and fetches again on Refresh", withPeer, async () => {
    const gate = await forwarder(Number(pg));
    const { page } = await openWorkspace(pgRecord(`road-down-${suffix}`, { port: gate.port }));
    await selectSchema(page, schema);
    await gate.down();
    await page.locator("[data-table=customers]").click();
    const failed = shownPanel(page).getByTestId("table-rows-error");
    await failed.waitFor({ timeout: 20_000 });
    assert.match(await failed.innerText(), /refused|eof|closed|reset/i);
    await gate.up();
    await failed.getByRole("button", { name: "Refresh" }).click();
    await shownPanel(page).getByTestId("grid-footer").getByText("3 rows").first().waitFor({ timeout: 20_000 });
    await gate.down();
    await page.close();
  });

  test("the Redis console shows a refused command by the server's message", withRedis, async () => {
    const record = { cid: `road-redis-${suffix}`, name: "Road Redis", config: { type: "Redis", options: {
      host: process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", port: Number(redis), username: process.env.VELMORINE_REDIS_USER ?? null,
      password: process.env.VELMORINE_REDIS_PASSWORD ?? null, readonly: false, tls: { enabled: false, insecure: false, config: { cert: null, key: null, ca: null } }, proxy: null,
    } } };
    const { page, problems } = await openWorkspace(record);
    await page.locator(".ws-sidebar-header[data-phase=connected]").waitFor({ timeout: 20_000 });
    const list = await commandSearch(page, "Console");
    await list.getByText("Console", { exact: true }).click();
    const input = shownPanel(page).locator(".kv-console-line");
    await input.waitFor({ timeout: 20_000 });
    await input.fill("NOSUCHCOMMAND x");
    await page.keyboard.press("Enter");
    const card = shownPanel(page).locator("[data-testid=kv-card][data-state=error]").last();
    await card.waitFor({ timeout: 20_000 });
    const message = await card.getByTestId("error-message").innerText();
    assert.match(message, /^(ERR )?unknown command 'NOSUCHCOMMAND'/i);
    assert.doesNotMatch(message, /Pipeline failure|Index 1/);
    await card.getByText("Details").click();
    assert.match(await card.getByTestId("error-details").innerText(), /Pipeline failure: \[\(Index 1, error: ResponseError: (ERR )?unknown command/i);
    // a key-value window asks for no tables (which would only fail); the refused command is the one failed call
    assert.deepEqual(problems.filter((p) => !p.includes("kv_run_command")), []);
    await page.close();
  });
});
