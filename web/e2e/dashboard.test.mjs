// The dashboard and the test-data dialog in Chromium through the real
// loopback bridge and the PostgreSQL peer (VELMORINE_PG_*): a composed chart
// and a pie chart built from queries, moved and resized, still in place after
// a reload; the refresh period runs the query again; a blank source and a
// writing statement on a read-only connection never reach the engine; 10,000
// generated rows land in a table (counted with psql), with the preview and
// the exported file showing the same INSERT. Native menus and the save
// dialog, which a browser tab does not have, are answered by the test.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, output, watchedPage } from "./support/browser.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { external, needs } from "./support/peers.mjs";
import { pgPeerOptions, psql } from "./support/pg-peer.mjs";

const pg = process.env.VELMORINE_PG_PORT;
const withPeer = needs("the PostgreSQL peer");

const suffix = `${process.pid}_${Date.now() % 100000}`;
const schema = `dash_${suffix}`;

const connection = (cid, readonly = false) => ({
  cid, name: `Dashboard ${cid}`,
  config: { type: "PostgreSQL", options: pgPeerOptions({ readonly }) },
});

let browser;
let context;
const exportDir = mkdtempSync(join(tmpdir(), "velmorine-dash-"));

before(async () => {
  if (!external || !pg) return;
  psql(`CREATE SCHEMA ${schema};
        CREATE TABLE ${schema}.sales (region text, amount int);
        INSERT INTO ${schema}.sales VALUES ('north', 40), ('south', 25), ('west', 35);
        CREATE TABLE ${schema}.gen_rows (id serial PRIMARY KEY, name text NOT NULL, score int, created timestamp);
        CREATE TABLE ${schema}.gen_defaults (id serial PRIMARY KEY, note text DEFAULT 'n', at timestamp DEFAULT now());`);
  mkdirSync(output, { recursive: true });
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 1280, height: 800 });
  await answerNativeShell(context, { once: true });
});

after(async () => {
  await browser?.close();
  if (external && pg) psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE;`);
});

async function openWorkspace(record) {
  const { page, problems } = await watchedPage(context);
  await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await page.getByTestId("schema-name").filter({ hasText: "public" }).waitFor({ timeout: 20_000 });
  return { page, problems };
}

async function openDashboard(page) {
  await page.evaluate(() => { window.__menuAnswer = ["Dashboard"]; });
  await page.locator(".ws-schema-section button[aria-label=Menu]").click();
  await page.locator("[data-testid=dashboard][data-state=ready]").waitFor({ timeout: 20_000 });
}

const invoke = (page, cmd, args) => page.evaluate(([c, a]) => window.__VELMORINE_IPC__.invoke(c, a), [cmd, args]);
const widgetList = async (page, cid) => Object.fromEntries((await invoke(page, "widget_list", { cid })).map((w) => [w.config.name, w]));

async function typeSql(page, sql) {
  const editor = page.locator("[data-testid=widget-editor-sql] .monaco-editor").first();
  await editor.waitFor({ timeout: 20_000 });
  await editor.click();
  await page.keyboard.press("Control+a");
  await page.keyboard.type(sql);
  // The completion list, filled from the connection a moment after the last key, floats over the
  // editor's neighbours (the step buttons among them), as a user sees it: Escape closes it and leaves
  // the editor dialog open.
  const suggestions = page.locator(".suggest-widget.visible");
  if (await suggestions.waitFor({ timeout: 5_000 }).then(() => true, () => false)) {
    await page.keyboard.press("Escape");
    await suggestions.waitFor({ state: "detached" });
  }
  await page.getByTestId("widget-editor").waitFor();
}

async function newWidget(page, kind, sql) {
  await page.evaluate((k) => { window.__menuAnswer = [k]; }, kind);
  await page.getByTestId("new-widget").click();
  await page.getByTestId("widget-editor").waitFor();
  await typeSql(page, sql);
  await page.getByTestId("widget-next").click();
  await page.getByTestId("widget-step").filter({ hasText: "2/2" }).waitFor();
}

/** The canvas node's place and size as drawn. */
const drawn = (page, wid) => page.locator(`.react-flow__node[data-id="${wid}"]`).evaluate((n) => {
  const m = /translate\(([-\d.]+)px, ?([-\d.]+)px\)/.exec(n.style.transform);
  return { x: Number(m[1]), y: Number(m[2]), width: Math.round(n.getBoundingClientRect().width), height: Math.round(n.getBoundingClientRect().height) };
});

async function drag(page, locator, dx, dy) {
  const box = await locator.boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  // The canvas starts a drag once the pointer has moved past its threshold and counts the move from
  // there, as a hand's first small motion: a nudge first, so the long steps all count.
  await page.mouse.move(x + Math.sign(dx) * 2, y + Math.sign(dy) * 2);
  for (let i = 1; i <= 8; i++) await page.mouse.move(x + (dx * i) / 8, y + (dy * i) / 8);
  await page.mouse.up();
}

describe("dashboard on the PostgreSQL peer", () => {
  test("a composed and a pie widget from queries; moves and sizes are stored and restored after a reload", withPeer, async () => {
    const cid = `dash-${suffix}`;
    const { page, problems } = await openWorkspace(connection(cid));
    await openDashboard(page);
    await page.getByText("No Widget").waitFor();

    await newWidget(page, "Composed Chart", `SELECT region, amount FROM ${schema}.sales ORDER BY region`);
    await page.evaluate(() => { window.__menuAnswer = ["amount"]; });
    await page.getByTestId("bars-add").click();
    await page.getByTestId("bar-item").waitFor();
    await page.getByTestId("chart-category").selectOption("region");
    await page.getByTestId("widget-name").fill("Sales by region");
    await page.locator("[data-testid=widget-editor-preview] .recharts-bar-rectangle").first().waitFor();
    await page.getByTestId("widget-save").click();
    await page.getByTestId("widget-editor").waitFor({ state: "detached" });
    const composed = page.locator("[data-testid=widget][data-name='Sales by region']");
    await composed.locator(".recharts-bar-rectangle").nth(2).waitFor({ timeout: 20_000 });
    assert.equal(await composed.locator(".recharts-bar-rectangle").count(), 3);
    assert.deepEqual(await composed.locator(".recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value").allTextContents(), ["north", "south", "west"]);

    await newWidget(page, "Pie Chart", `SELECT region, amount FROM ${schema}.sales ORDER BY amount DESC`);
    // The pie picks the text column as its label and the number column as its value.
    assert.equal(await page.getByTestId("pie-label").inputValue(), "region");
    assert.equal(await page.getByTestId("pie-value").inputValue(), "amount");
    await page.getByTestId("widget-name").fill("Share");
    await page.getByTestId("interval-0").click();
    await page.getByTestId("widget-save").click();
    const pie = page.locator("[data-testid=widget][data-name='Share']");
    await pie.locator(".recharts-pie-sector").nth(2).waitFor({ timeout: 20_000 });
    assert.equal(await pie.locator(".recharts-pie-sector").count(), 3);
    assert.match(await pie.textContent(), /40%/); // 40 of 100

    let stored = await widgetList(page, cid);
    assert.deepEqual(Object.keys(stored).sort(), ["Sales by region", "Share"]);
    assert.deepEqual(stored.Share.config, { name: "Share", source: `SELECT region, amount FROM ${schema}.sales ORDER BY amount DESC`, interval: 0,
      options: { type: "pie", config: { nameKey: "region", dataKey: "amount", startColorIndex: stored.Share.config.options.config.startColorIndex } } });
    assert.deepEqual(stored["Sales by region"].config.options.config.bars.map((b) => [b.dataKey, b.barSize]), [["amount", 20]]);
    const wc = stored["Sales by region"].wid, wp = stored.Share.wid;

    // Move the pie right and down by its header; resize the composed chart by its corner.
    await drag(page, pie.locator(".dash-widget-name"), 420, 150);
    await page.locator(`.react-flow__node[data-id="${wc}"]`).hover();
    await drag(page, composed.getByTestId("widget-resize"), 96, 48);
    await page.waitForFunction(async ([cid, wc, wp]) => {
      const list = await window.__VELMORINE_IPC__.invoke("widget_list", { cid });
      const c = list.find((w) => w.wid === wc), p = list.find((w) => w.wid === wp);
      return p.x > 300 && c.width > 300;
    }, [cid, wc, wp], { timeout: 10_000 });
    stored = await widgetList(page, cid);
    for (const v of [stored.Share.x, stored.Share.y, stored["Sales by region"].width, stored["Sales by region"].height]) assert.equal(v % 12, 0, `snapped: ${v}`);
    assert.ok(stored.Share.x >= 492 && stored.Share.x <= 540 && stored.Share.y >= 228 && stored.Share.y <= 264, JSON.stringify(stored.Share));
    assert.deepEqual([stored["Sales by region"].width, stored["Sales by region"].height], [396, 348]);
    assert.deepEqual([stored["Sales by region"].x, stored["Sales by region"].y], [100, 100]);
    const placed = { [wc]: await drawn(page, wc), [wp]: await drawn(page, wp) };
    await page.screenshot({ path: join(output, "dashboard-chromium.png") });

    // Dragging past the canvas origin stops at 0.
    await drag(page, composed.locator(".dash-widget-name"), -500, -200);
    await page.waitForFunction(async ([cid, wc]) => {
      const w = (await window.__VELMORINE_IPC__.invoke("widget_list", { cid })).find((x) => x.wid === wc);
      return w.x === 0 && w.y === 0;
    }, [cid, wc], { timeout: 10_000 });
    placed[wc] = { ...placed[wc], x: 0, y: 0 };

    await page.reload();
    await page.getByTestId("schema-name").filter({ hasText: "public" }).waitFor({ timeout: 20_000 });
    await openDashboard(page);
    await pie.locator(".recharts-pie-sector").first().waitFor({ timeout: 20_000 });
    assert.deepEqual(await drawn(page, wc), placed[wc]);
    assert.deepEqual(await drawn(page, wp), placed[wp]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the refresh period runs the query again; a blank source and a writing statement on a read-only connection never run", withPeer, async () => {
    const cid = `dash-ro-${suffix}`;
    const { page } = await openWorkspace(connection(cid, true));
    const table = () => ({ type: "table", config: {} });
    const ticking = `SELECT count(*) AS n FROM ${schema}.sales WHERE amount > 0`;
    const writing = `DELETE FROM ${schema}.sales`;
    await invoke(page, "create_widget", { cid, x: 0, y: 0, width: 240, height: 192, config: { name: "Ticking", source: ticking, interval: 2, options: table() } });
    await invoke(page, "create_widget", { cid, x: 252, y: 0, width: 240, height: 192, config: { name: "Blank", source: "  \n", interval: 5, options: table() } });
    await invoke(page, "create_widget", { cid, x: 504, y: 0, width: 240, height: 192, config: { name: "Writing", source: writing, interval: 5, options: table() } });
    await openDashboard(page);

    await page.locator("[data-testid=widget][data-name=Blank] [data-testid=widget-error]").filter({ hasText: "Error: No data source" }).waitFor();
    await page.locator("[data-testid=widget][data-name=Writing] [data-testid=widget-error]")
      .filter({ hasText: "Error: The current connection is 'Read-only' mode" }).waitFor();
    // A period of 2 seconds is stretched to 5: the second run comes by itself.
    await page.waitForFunction((sql) => window.__queries.filter((q) => q === sql).length >= 2, ticking, { timeout: 20_000, polling: 250 });
    const sent = await page.evaluate(() => window.__queries);
    assert.ok(!sent.some((q) => q.trim() === "" || q === writing), JSON.stringify(sent));
    assert.equal(psql(`SELECT count(*) FROM ${schema}.sales`), "3");

    // Hiding the tab stops the timer: no run while a table's tab is in front.
    await page.locator(".ws-schema-picker select").selectOption(schema);
    await page.locator("[data-table=sales]").click();
    await page.locator("[data-testid=dashboard]").waitFor({ state: "hidden" });
    const hiddenAt = await page.evaluate((sql) => window.__queries.filter((q) => q === sql).length, ticking);
    await page.waitForTimeout(6_000);
    assert.equal(await page.evaluate((sql) => window.__queries.filter((q) => q === sql).length, ticking), hiddenAt);
    await page.close();
  });
});

describe("test-data dialog on the PostgreSQL peer", () => {
  test("10,000 generated rows are inserted; the preview and the export show the same INSERT", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection(`gen-${suffix}`));
    await page.locator(".ws-schema-picker select").selectOption(schema);
    await page.locator("[data-table=gen_rows]").click();
    await page.getByRole("button", { name: "Data Generation" }).click();
    const dialog = page.getByTestId("data-generation");
    await dialog.waitFor();
    assert.deepEqual(await dialog.getByTestId("dg-column").evaluateAll((s) => s.map((x) => x.dataset.column)), ["id", "name", "score", "created"]);
    // No generator yet: every row would take the defaults, which "name" (NOT NULL, no default) refuses.
    assert.equal(await dialog.getByTestId("dg-insert").isDisabled(), false);
    assert.equal(await dialog.getByTestId("dg-export").count(), 1);
    await dialog.getByTestId("dg-insert").click();
    const refusal = page.getByRole("alertdialog");
    await refusal.waitFor();
    assert.equal(await refusal.locator("#messagebox-title").innerText(), "Error");
    assert.match(await refusal.innerText(), /null value in column "name"/);
    await refusal.getByRole("button").last().click();

    const add = async (column, kind) => {
      await page.evaluate((k) => { window.__menuAnswer = [k]; }, kind);
      await dialog.locator(`[data-column=${column}] [data-testid=dg-add]`).click();
    };
    await add("name", "Custom value");
    await dialog.locator("[data-column=name] [data-testid=dg-custom]").fill("fixed");
    await add("score", "Random integer");
    await dialog.locator("[data-column=score] [data-testid=dg-min]").fill("100");
    await dialog.locator("[data-column=score] [data-testid=dg-max]").fill("0");
    await add("created", "Random datetime");
    await dialog.getByTestId("dg-rows").fill("10,000");
    assert.equal(await dialog.getByTestId("dg-rows").inputValue(), "10000");

    const head = `INSERT INTO "${schema}"."gen_rows" ("name", "score", "created")\nVALUES\n`;
    const row = /^\('fixed', (\d+), '\d{4}-\d\d-\d\d \d\d:\d\d:\d\d'\)$/;
    await dialog.getByTestId("dg-preview").click();
    const preview = await dialog.getByTestId("dg-preview-raw").textContent({ timeout: 10_000 });
    assert.ok(preview.startsWith(`-- Example\n${head}`), preview);
    const previewRows = preview.slice(`-- Example\n${head}`.length).replace(/;$/, "").split(",\n");
    assert.ok(previewRows.length >= 1 && previewRows.length <= 10, preview);
    for (const r of previewRows) assert.match(r, row);
    await page.screenshot({ path: join(output, "data-generation-chromium.png") });

    const file = join(exportDir, "insert.sql");
    await page.evaluate((p) => { window.__saveAnswer = p; }, file);
    await dialog.getByTestId("dg-export").click();
    let text = "";
    for (let i = 0; i < 100 && !text.endsWith(";"); i++) {
      await page.waitForTimeout(100);
      try { text = readFileSync(file, "utf8"); } catch { text = ""; }
    }
    // The file is one statement of all the rows, in the preview's form.
    assert.ok(text.startsWith(head) && text.endsWith(";"), text.slice(0, 200));
    const exportedRows = text.slice(head.length, -1).split(",\n");
    for (const r of exportedRows) assert.match(r, row);
    const exported = exportedRows.length;
    assert.equal(exported, 10000);

    await dialog.getByTestId("dg-insert").click();
    await page.getByText("Insert successful").waitFor({ timeout: 60_000 });
    assert.equal(psql(`SELECT count(*) FROM ${schema}.gen_rows`), "10000");
    assert.equal(psql(`SELECT count(*) FROM ${schema}.gen_rows WHERE name <> 'fixed' OR score NOT BETWEEN 0 AND 100 OR created IS NULL`), "0");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("with no generator, Insert at once fills the table with 1000 rows of its defaults", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection(`gen-defaults-${suffix}`));
    await page.locator(".ws-schema-picker select").selectOption(schema);
    await page.locator("[data-table=gen_defaults]").click();
    await page.getByRole("button", { name: "Data Generation" }).click();
    const dialog = page.getByTestId("data-generation");
    await dialog.waitFor();
    await dialog.getByTestId("dg-preview").click();
    const preview = await dialog.getByTestId("dg-preview-raw").textContent({ timeout: 10_000 });
    const statement = `INSERT INTO "${schema}"."gen_defaults" DEFAULT VALUES`;
    assert.equal(preview, `-- Example\n${Array(10).fill(statement).join(";\n")};`);
    await page.screenshot({ path: join(output, "data-generation-defaults.png") });
    await dialog.getByTestId("dg-insert").click();
    await page.getByText("Insert successful").waitFor({ timeout: 60_000 });
    assert.equal(psql(`SELECT count(*) || ',' || count(DISTINCT id) || ',' || min(note) || max(note) FROM ${schema}.gen_defaults WHERE at IS NOT NULL`), "1000,1000,nn");
    assert.deepEqual(problems, []);
    await page.close();
  });
});
