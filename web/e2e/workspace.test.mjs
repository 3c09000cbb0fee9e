// The database window's workspace in Chromium through the real loopback
// bridge and the PostgreSQL peer (VELMORINE_PG_*): it connects, shows the
// peer's schemas and tables, renames and drops a table (checked with psql), a
// failed connect shows its state and Reconnect recovers, and Ctrl+P finds a
// table. Native menus, which a browser tab does not have, are answered by the test.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, output, watchedPage } from "./support/browser.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { external, needs } from "./support/peers.mjs";
import { pgPeerOptions, psql } from "./support/pg-peer.mjs";
import { shownText } from "./support/shown-text.mjs";

const pg = process.env.VELMORINE_PG_PORT;
const withPeer = needs("the PostgreSQL peer");

const suffix = `${process.pid}_${Date.now() % 100000}`;
const schema = `ws_${suffix}`;
const keyed = `ws_fk_${suffix}`;
const missingDb = `ws_db_${suffix}`;

const connection = (database, cid = `ws-${suffix}`) => ({
  cid, name: `Workspace ${database}`,
  config: { type: "PostgreSQL", options: pgPeerOptions({ database }) },
});

let browser;
let context;

before(async () => {
  if (!external || !pg) return;
  psql(`CREATE SCHEMA ${schema}; CREATE TABLE ${schema}.orders (id int); CREATE TABLE ${schema}.customers (id int);
        CREATE TABLE ${schema}.to_drop (id int); CREATE VIEW ${schema}.order_view AS SELECT * FROM ${schema}.orders;
        CREATE SCHEMA ${keyed}; CREATE TABLE ${keyed}.buyers (id int PRIMARY KEY, name text);
        CREATE TABLE ${keyed}.sales (id int PRIMARY KEY, buyer_id int REFERENCES ${keyed}.buyers (id), amount int);
        INSERT INTO ${keyed}.buyers VALUES (1, 'ann'), (2, 'bob');
        INSERT INTO ${keyed}.sales SELECT g, 1 + g % 2, g * 10 FROM generate_series(1, 7) g;
        CREATE TABLE ${keyed}.many AS SELECT g AS id FROM generate_series(1, 300) g;`);
  mkdirSync(output, { recursive: true });
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 1100, height: 700 });
  await answerNativeShell(context);
});

after(async () => {
  await browser?.close();
  if (external && pg) {
    psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE; DROP SCHEMA IF EXISTS ${keyed} CASCADE;`);
    psql(`DROP DATABASE IF EXISTS ${missingDb} WITH (FORCE);`);
  }
});

async function openWorkspace(record) {
  const { page, problems } = await watchedPage(context);
  await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await page.getByTestId("window-title").waitFor();
  return { page, problems };
}

async function selectSchema(page, name = schema) {
  await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
  await page.locator(".ws-schema-picker select").selectOption(name);
  await page.getByTestId("schema-name").filter({ hasText: name }).waitFor();
}

const tableNames = (page) => page.locator("[data-testid=table-list] [data-table]").evaluateAll((rows) => rows.map((r) => `${r.dataset.type}:${r.dataset.table}`));

describe("workspace on the PostgreSQL peer", () => {
  test("connects, lists schemas with the default first, shows a schema's tables and views, opens tabs", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection(process.env.VELMORINE_PG_DATABASE ?? "velmorine"));
    await page.getByTestId("schema-name").filter({ hasText: "public" }).waitFor({ timeout: 20_000 });
    const schemas = await page.locator(".ws-schema-picker option").evaluateAll((o) => o.map((x) => x.value));
    assert.equal(schemas[0], "public");
    assert.ok(schemas.includes(schema));
    await selectSchema(page);
    assert.deepEqual((await tableNames(page)).sort(), ["table:customers", "table:orders", "table:to_drop", "view:order_view"]);
    assert.equal(await page.getByTestId("schema-count").innerText(), "4");

    await page.locator("[data-table=orders]").click();
    await page.locator("[data-table=order_view]").click();
    await page.locator("[data-table=orders]").click();
    const tabs = await page.locator(".ws-tab").evaluateAll((t) => t.map((x) => x.dataset.key));
    assert.deepEqual(tabs, [`table:${schema}.orders`, `view:${schema}.order_view`]);
    assert.equal(await page.getByTestId("window-title").innerText(), `${schema}.orders — Workspace velmorine`);
    await page.screenshot({ path: join(output, "workspace-chromium.png") });
    // Only the title bar moves the window: a press on the page body or in a
    // tab's empty space does not, one on the title bar's empty part does.
    const drags = () => page.evaluate(() => window.__drags ?? 0);
    await page.locator("main.ws-body").click({ position: { x: 600, y: 400 } });
    await page.mouse.click(550, 690);
    assert.equal(await drags(), 0);
    await page.locator("header.titlebar").dispatchEvent("mousedown", { button: 0, detail: 1 });
    assert.equal(await drags(), 1);
    await page.keyboard.press("Control+w");
    await page.keyboard.press("Control+w");
    await page.getByTestId("empty-logo").waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("rename and drop from the table menu, with confirmation, as psql sees them", withPeer, async () => {
    const { page } = await openWorkspace(connection(process.env.VELMORINE_PG_DATABASE ?? "velmorine"));
    await selectSchema(page);
    await page.locator("[data-table=customers]").click(); // open its tab: the rename must carry it along
    await page.evaluate(() => { window.__menuAnswer = ["Rename"]; });
    await page.locator("[data-table=customers]").click({ button: "right" });
    const field = page.getByRole("dialog", { name: "Rename" }).locator("input");
    await field.waitFor();
    assert.equal(await field.inputValue(), "customers");
    await field.fill("clients");
    await field.press("Enter");
    await page.locator("[data-table=clients]").waitFor();
    assert.equal(psql(`SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = '${schema}'`), "clients,orders,to_drop");
    assert.deepEqual(await page.locator(".ws-tab").evaluateAll((t) => t.map((x) => x.dataset.key)), [`table:${schema}.clients`]);

    // A view's menu has no rename or delete, but offers Duplicate.
    await page.evaluate(() => { window.__menuAnswer = null; window.__menus = []; });
    await page.locator("[data-table=order_view]").click({ button: "right" });
    const viewMenu = await page.evaluate(() => window.__menus.at(-1).filter((i) => !i.hidden).map((i) => i.label));
    assert.deepEqual(viewMenu, ["New Query", "Copy Name", "Duplicate"]);

    await page.evaluate(() => { window.__menuAnswer = ["Delete", "Drop"]; });
    await page.locator("[data-table=to_drop]").click({ button: "right" });
    const box = page.getByRole("alertdialog");
    await box.waitFor();
    assert.equal(await box.locator("#messagebox-title").innerText(), "Drop Table");
    assert.match(await box.innerText(), /Are you sure you want to drop table 'to_drop'\?/);
    assert.deepEqual(await box.locator("button").allInnerTexts(), ["Cancel", "Drop (Cascade)", "Drop"]);
    await box.getByRole("button", { name: "Drop", exact: true }).click();
    await page.locator("[data-table=to_drop]").waitFor({ state: "detached" });
    assert.equal(psql(`SELECT count(*) FROM pg_tables WHERE schemaname = '${schema}' AND tablename = 'to_drop'`), "0");
    await page.close();
  });

  test("duplicates a table with and without its rows; a taken name keeps the dialog open with the error", withPeer, async () => {
    psql(`CREATE TABLE ${schema}.stock (id int PRIMARY KEY, qty int); INSERT INTO ${schema}.stock VALUES (1, 5), (2, 7), (3, 9);`);
    const { page } = await openWorkspace(connection(process.env.VELMORINE_PG_DATABASE ?? "velmorine"));
    await selectSchema(page);
    await page.locator("[data-table=stock]").waitFor();
    const dialog = page.getByTestId("duplicate-table-dialog");
    const duplicate = async (name, withData) => {
      await page.evaluate(() => { window.__menuAnswer = ["Duplicate"]; });
      await page.locator("[data-table=stock]").click({ button: "right" });
      await dialog.waitFor();
      assert.equal(await page.getByTestId("duplicate-name").inputValue(), "stock_copy");
      await page.getByTestId("duplicate-name").fill(name);
      if (!withData) await page.getByTestId("duplicate-data").selectOption({ label: "Not included" });
      await dialog.getByTestId("preview").click();
      const preview = await shownText(dialog.getByTestId("preview-text"));
      assert.match(preview, new RegExp(name));
      await page.getByTestId("duplicate-run").click();
    };
    await duplicate("stock_copy", true);
    await page.locator("[data-table=stock_copy]").waitFor();
    assert.equal(await dialog.count(), 0);
    await duplicate("stock_empty", false);
    await page.locator("[data-table=stock_empty]").waitFor();
    assert.equal(psql(`SELECT (SELECT count(*) FROM ${schema}.stock_copy) || ',' || (SELECT count(*) FROM ${schema}.stock_empty)`), "3,0");

    // A view duplicates into a table of its rows.
    psql(`CREATE VIEW ${schema}.stock_view AS SELECT * FROM ${schema}.stock WHERE qty > 5`);
    await page.locator(".ws-icon[aria-label=Refresh]").first().click();
    await page.locator("[data-table=stock_view]").waitFor();
    await page.evaluate(() => { window.__menuAnswer = ["Duplicate"]; });
    await page.locator("[data-table=stock_view]").click({ button: "right" });
    await dialog.waitFor();
    assert.equal(await page.getByTestId("duplicate-name").inputValue(), "stock_view_copy");
    await page.getByTestId("duplicate-run").click();
    await page.locator("[data-table=stock_view_copy]").waitFor();
    assert.equal(psql(`SELECT count(*) || ',' || (SELECT relkind::text FROM pg_class WHERE oid = '${schema}.stock_view_copy'::regclass) FROM ${schema}.stock_view_copy`), "2,r");

    await duplicate("stock", true);
    const box = page.getByRole("alertdialog");
    await box.waitFor();
    assert.equal(await box.locator("#messagebox-title").innerText(), "Error");
    assert.match(await box.innerText(), /already exists/);
    await box.getByRole("button").last().click();
    assert.equal(await dialog.count(), 1, "the dialog stays open after a failure");
    await page.close();
  });

  test("a failed connect shows its state; Reconnect connects once the database is there", withPeer, async () => {
    const { page } = await openWorkspace(connection(missingDb, `ws-missing-${suffix}`));
    await page.locator(".ws-sidebar-header[data-phase=failed]").waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: "Error" }).click();
    const popover = page.getByTestId("connect-error");
    assert.match(await popover.innerText(), new RegExp(missingDb));
    psql(`CREATE DATABASE ${missingDb}`);
    await popover.getByRole("button", { name: "Reconnect" }).click();
    await page.locator(".ws-sidebar-header[data-phase=connected]").waitFor({ timeout: 20_000 });
    await page.getByTestId("schema-name").filter({ hasText: "public" }).waitFor();
    await page.close();
  });

  test("Ctrl+P finds a table by a fuzzy query and opens it", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection(process.env.VELMORINE_PG_DATABASE ?? "velmorine"));
    await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
    await page.keyboard.press("Control+p");
    const input = page.getByRole("dialog", { name: "Quick Search" }).locator("input");
    await input.waitFor();
    assert.equal(await page.locator(".ws-command-row").first().innerText(), "New Query");
    await input.fill(`${schema.replaceAll("_", "")}ordvw`);
    // The user's own tables now come right after the actions, so the view is listed before the
    // matcher has even loaded: wait for the filtered list, where it is the first entry.
    await page.locator(".ws-command-row").first().filter({ hasText: `${schema}.order_view` }).waitFor();
    assert.equal(await page.locator(".ws-command-row").first().innerText(), `${schema}.order_view`);
    await input.press("Enter");
    await page.locator(`.ws-tab[data-key="view:${schema}.order_view"]`).waitFor();
    assert.equal(await page.getByRole("dialog", { name: "Quick Search" }).count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the tabs' views: a table's rows and its structure, a query in the code editor with one result tab per statement", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection(process.env.VELMORINE_PG_DATABASE ?? "velmorine"));
    await selectSchema(page, keyed);
    const panel = (key) => page.locator(`.ws-tab-panel[data-tab-panel="${key}"]`);

    // A table's tab shows its rows; "Edit Table" opens its structure in a tab of its own.
    await page.locator("[data-table=sales]").click();
    const sales = panel(`${keyed}.sales`);
    await sales.getByTestId("grid-footer").getByText("7 rows").first().waitFor({ timeout: 20_000 });
    await sales.getByRole("button", { name: "Edit Table" }).click();
    await page.locator(`.ws-tab[data-key="edit:${keyed}.sales"]`).waitFor();
    const edit = page.locator(".ws-tab-panel:not([hidden])");
    for (const column of ["id", "buyer_id", "amount"]) await edit.locator(`input[value="${column}"]`).first().waitFor({ timeout: 20_000 });

    // A grid's scroll position survives its tab being hidden and shown again.
    await page.locator("[data-table=many]").click();
    const many = panel(`${keyed}.many`);
    await many.getByTestId("grid-footer").getByText("300 rows").first().waitFor({ timeout: 20_000 });
    const scroller = many.locator(".result-grid-scroller");
    await scroller.evaluate((el) => { el.scrollTop = 1200; });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.locator(`.ws-tab[data-key="table:${keyed}.sales"]`).click();
    await sales.getByTestId("grid-footer").waitFor();
    await page.locator(`.ws-tab[data-key="table:${keyed}.many"]`).click();
    await page.waitForFunction(() => document.querySelector(".ws-tab-panel:not([hidden]) .result-grid-scroller")?.scrollTop === 1200, null, { timeout: 5_000 });

    // "New Query" from the table's menu opens a query tab in the code editor, with the table's query in it.
    await page.evaluate(() => { window.__menuAnswer = ["New Query"]; });
    await page.locator("[data-table=buyers]").click({ button: "right" });
    const editor = page.locator(".ws-tab-panel:not([hidden]) .monaco-editor");
    await editor.locator(".view-lines").filter({ hasText: "buyers" }).waitFor({ timeout: 20_000 });
    await page.getByTestId("query-run").click();
    await page.getByRole("menuitem", { name: /Run All Statement/ }).click();
    const shown = page.locator(".ws-tab-panel:not([hidden])");
    await shown.getByTestId("grid-footer").getByText("2 rows").first().waitFor({ timeout: 20_000 });

    await editor.locator(".view-lines").click();
    await page.keyboard.press("Control+a");
    await page.keyboard.type("select 1 as one; select 2 as two");
    await page.keyboard.press("Escape");
    await page.getByTestId("query-run").click();
    await page.getByRole("menuitem", { name: /Run All Statement/ }).click();
    await page.waitForFunction(() => document.querySelectorAll(".ws-tab-panel:not([hidden]) [data-mark=success]").length === 2, null, { timeout: 20_000 });
    assert.deepEqual(await shown.getByTestId("query-result-tab").allInnerTexts(), ["1. SELECT", "2. SELECT"]);
    // Hovering a result tab shows its statement coloured as in the editor.
    await shown.getByTestId("query-result-tab").nth(1).hover();
    const hover = shown.locator(".query-tab-sql-hover");
    await hover.locator("span[class*=mtk]").first().waitFor();
    assert.match(await hover.innerText(), /select\s2\sas\stwo/);
    const colours = await hover.locator("span[class*=mtk]").evaluateAll((spans) => new Set(spans.map((x) => getComputedStyle(x).color)).size);
    assert.ok(colours >= 2, "keywords and numbers draw in their own colours");
    await page.screenshot({ path: join(output, "workspace-query-hover.png") });
    await page.mouse.move(5, 5);
    await page.screenshot({ path: join(output, "workspace-query-chromium.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
