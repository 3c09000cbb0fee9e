// Whose key it is, in the database window: once a
// Dashboard and a Schema Manager tab have been opened (and stay mounted,
// hidden), every field of the window still gets every key typed into it;
// with a table view shown, the sidebar's Ctrl+Shift+F and Ctrl+Shift+R stay
// the sidebar's and the table's Ctrl+F and Ctrl+R stay the table's; a hidden
// tab takes no key at all, not even a popover left open in it. On the stub
// bridge the engine's answers are the test's own; on the real bridge the
// window works on a database of the PostgreSQL peer, its query a new one.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, servePages, watchedPage } from "./support/browser.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { peerBridge } from "./support/peer-bridge.mjs";
import { external, needs } from "./support/peers.mjs";
import { peerDatabase, pgPeerOptions, psql } from "./support/pg-peer.mjs";
import { until } from "./support/until.mjs";

const withPg = external ? needs("the PostgreSQL peer") : { skip: false };
const database = `keys_${process.pid}_${Date.now() % 100000}`;
const connection = { cid: "keys-cid", name: "Keys", config: { type: "PostgreSQL", options: external ? pgPeerOptions({ database }) : { database: "keys" } } };
// The saved query the stub lists; on the real bridge the window's New Query makes one.
const STUB_QID = "keys-query";

/** A PackedValue of texts, small whole numbers and lists, as the back end sends rows. */
function pack(value) {
  if (typeof value === "string") { const b = Buffer.from(value); return [0x0d, b.length, ...b]; }
  if (typeof value === "number") { const b = Buffer.alloc(4); b.writeInt32LE(value); return [0x07, ...b]; }
  return [0x13, value.length, ...value.flatMap(pack)];
}

/** The rows of each statement the window sends: the table map, a row count, nothing else. */
const rowsOf = (sql) => (/INFORMATION_SCHEMA\.SCHEMATA/i.test(sql) ? [["public", "orders", "table"], ["public", "customers", "table"]]
  : /count\(/i.test(sql) ? [[3]] : []);

let server;
let browser;
let context;
// The page's commands as the real bridge gets them: watched on their way, never answered.
const watched = peerBridge({ refuse: () => "", admit: () => undefined });
const statementsOf = (cmd) => watched.sent.filter((s) => s.cmd === cmd).map((s) => s.sql);
/** Every statement asked for, by command. */
const sent = external ? { get sql_select() { return statementsOf("sql_select"); }, get sql_query() { return statementsOf("sql_query"); } }
  : { sql_select: [], sql_query: [] };

before(async () => {
  if (withPg.skip) return;
  server = await servePages();
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 1280, height: 800 });
  await answerNativeShell(context);
  if (external) {
    psql(`CREATE DATABASE ${database}`, peerDatabase);
    psql("CREATE TABLE orders (id int PRIMARY KEY); INSERT INTO orders VALUES (1), (2), (3); CREATE TABLE customers (id int PRIMARY KEY)", database);
    await watched.attach(context);
    return;
  }
  const json = (route, value) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(value) });
  await context.route(/\/__stub\/invoke\/[^/]+$/, (route) => {
    const cmd = decodeURIComponent(new URL(route.request().url()).pathname.split("/").pop());
    const args = route.request().postDataJSON() ?? {};
    if (cmd === "sql_select") {
      sent.sql_select.push(args.sql);
      return route.fulfill({ status: 200, contentType: "application/octet-stream", body: Buffer.from(pack(rowsOf(args.sql))) });
    }
    if (cmd === "sql_query") sent.sql_query.push(args.sql);
    if (cmd === "query_list") return json(route, [{ qid: STUB_QID, name: "Keys" }]);
    if (cmd === "query_content") return json(route, "");
    if (cmd === "update_query" || cmd === "create_query_history") return json(route, null);
    if (cmd === "statements_position") return json(route, []);
    if (cmd === "widget_list") return json(route, []);
    return route.fallback();
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (external && !withPg.skip) psql(`DROP DATABASE IF EXISTS ${database} WITH (FORCE)`, peerDatabase);
});

async function openWindow() {
  const { page, problems } = await watchedPage(context);
  await page.goto(`${server.url}/database.html?connection=${encodeURIComponent(JSON.stringify(connection))}`);
  await page.getByTestId("schema-name").filter({ hasText: "public" }).waitFor({ timeout: 20_000 });
  return { page, problems };
}

async function fromSchemaMenu(page, item) {
  await page.evaluate((item) => { window.__menuAnswer = [item]; }, item);
  await page.locator(".ws-schema-section button[aria-label=Menu]").click();
}

/** Opens what stays mounted behind the other tabs: the dashboard and the relationship view, then a table and the query; answers the query's tab key. */
async function openEveryKind(page) {
  await fromSchemaMenu(page, "Dashboard");
  await page.locator("[data-testid=dashboard][data-state=ready] .react-flow").waitFor({ timeout: 20_000 });
  await fromSchemaMenu(page, "Schema Manager");
  await page.locator("[data-testid=schema-manager][data-state=ready]").waitFor({ timeout: 20_000 });
  await page.locator("[data-table=orders]").click();
  await page.getByTestId("table-view").locator(":visible").getByTestId("where-text").waitFor();
  return openQuery(page);
}

/** Opens the saved query (a new one on the real bridge) and answers its tab key once its editor is there. */
async function openQuery(page) {
  if (external) await page.getByRole("button", { name: "New Query" }).first().click();
  else await page.locator(`[data-qid=${STUB_QID}]`).click();
  await page.locator("[data-testid=query-tab]:visible .monaco-editor").waitFor({ timeout: 20_000 });
  return page.locator(".ws-tab[aria-selected=true]").getAttribute("data-key");
}

const showTab = (page, key) => page.locator(`.ws-tab[data-key="${key}"]`).click();

/** Types as a user does: Shift held for capitals and shifted marks, Enter for a line feed. */
async function typeByHand(page, text) {
  for (const ch of text) {
    if (ch === "\n") await page.keyboard.press("Enter");
    else if (/[A-Z()*"<>_!?:]/.test(ch)) {
      await page.keyboard.down("Shift");
      await page.keyboard.type(ch);
      await page.keyboard.up("Shift");
    } else await page.keyboard.type(ch);
  }
}

/** The text a code editor shows, line by line. */
const editorText = (editor) => editor.locator(".view-line").evaluateAll((lines) => lines
  .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
  .map((l) => l.textContent.replace(/\u00a0/g, " ")).join("\n"));

const SQL = "select 1 as x;\nSELECT (2 * 3) AS \"Big_Y\" WHERE a <> 'b c';";
const PLAIN = "id > 1 AND name <> 'a b' OR (x IS NULL)";

describe("keys in the database window", () => {
  test("after a dashboard and a relationship view were opened, every field keeps every key typed into it", withPg, async () => {
    const { page, problems } = await openWindow();
    const QID = await openEveryKind(page);
    const tab = (key) => showTab(page, key);
    const fields = [
      { name: "the query's SQL editor", show: () => tab(QID), field: () => page.locator("[data-testid=query-tab]:visible .monaco-editor"), text: SQL, code: true },
      { name: "the table's WHERE field", show: () => tab("table:public.orders"), field: () => page.getByTestId("table-view").locator(":visible").getByTestId("where-text"), text: PLAIN },
      { name: "the sidebar's search field", show: () => tab(QID), field: () => page.locator(".ws-schema-tree .ws-search input"), text: "ord Ers_(1)" },
      { name: "the dashboard's search field", show: () => tab("Dashboard"), field: () => page.getByTestId("dashboard-search"), text: "My Widget (2)" },
      { name: "the relationship view's search field", show: () => tab("SchemaManager"), field: () => page.getByTestId("schema-manager-search"), text: "Big Table_1" },
      { name: "the widget editor's SQL editor", show: async () => {
        await tab("Dashboard");
        await page.evaluate(() => { window.__menuAnswer = ["Table"]; });
        await page.getByTestId("new-widget").click();
      }, field: () => page.locator("[data-testid=widget-editor] .monaco-editor"), text: SQL, code: true },
    ];
    for (const f of fields) {
      await f.show();
      const field = f.field();
      await field.waitFor({ timeout: 20_000 });
      await field.click();
      if (f.code) await page.keyboard.press("Control+a");
      await typeByHand(page, f.text);
      if (f.code) {
        // The completion list may have opened on the last word: Escape closes it.
        await page.keyboard.press("Escape");
        // The editor draws the last keys a frame or so later.
        const deadline = Date.now() + 2_000;
        let shown;
        while ((shown = await editorText(field)) !== f.text && Date.now() < deadline) await page.waitForTimeout(50);
        assert.equal(shown, f.text, f.name);
      } else assert.equal(await field.inputValue(), f.text, f.name);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("with a table view shown, each combination goes to its owner; a hidden tab takes none", withPg, async () => {
    const { page, problems } = await openWindow();
    const QID = await openEveryKind(page);
    await showTab(page, "table:public.orders");
    const table = page.getByTestId("table-view").locator(":visible");
    const where = table.getByTestId("where-text");
    const sidebarSearch = page.locator(".ws-schema-tree .ws-search input");
    await table.getByTestId("grid-footer").waitFor();
    const tableMaps = () => sent.sql_select.filter((s) => /INFORMATION_SCHEMA\.SCHEMATA/i.test(s)).length;
    const pages = () => sent.sql_query.filter((s) => /"orders"/.test(s)).length;
    const focused = () => page.evaluate(() => {
      const a = document.activeElement;
      return a?.closest(".monaco-editor") ? "code editor" : a?.closest(".ws-schema-tree") && a.tagName === "INPUT" ? "sidebar search"
        : a?.getAttribute("data-testid") === "where-text" ? "where" : a === document.body ? "nothing" : a?.tagName.toLowerCase();
    });
    const focusOn = {
      nothing: () => page.evaluate(() => document.activeElement?.blur()),
      "a sidebar row": () => page.locator("[data-table=orders]").focus(),
      "the WHERE field": () => where.focus(),
      "the sidebar search": () => sidebarSearch.focus(),
    };
    const cases = [
      // [focus, keys, focus afterwards, table maps fetched, table pages fetched]
      ["nothing", "Control+f", "where", 0, 0],
      ["a sidebar row", "Control+f", "where", 0, 0],
      ["the WHERE field", "Control+Shift+F", "sidebar search", 0, 0],
      ["nothing", "Control+Shift+F", "sidebar search", 0, 0],
      ["the sidebar search", "Control+f", "sidebar search", 0, 0],
      ["the WHERE field", "Control+Shift+R", "where", 1, 0],
      ["a sidebar row", "Control+Shift+R", "button", 1, 0],
      ["the WHERE field", "Control+r", "where", 0, 1],
      ["nothing", "Control+r", "nothing", 0, 1],
      ["the sidebar search", "Control+r", "sidebar search", 0, 0],
    ];
    for (const [place, keys, after, maps, tablePages] of cases) {
      const name = `${keys} with the focus on ${place}`;
      await focusOn[place]();
      const before = { maps: tableMaps(), pages: pages() };
      await page.keyboard.press(keys);
      // What the key must fetch, then a moment more, so that a wrong taker would have shown itself.
      const deadline = Date.now() + 5_000;
      while (tableMaps() - before.maps < maps || pages() - before.pages < tablePages) {
        assert.ok(Date.now() < deadline, `${name}: nothing fetched`);
        await page.waitForTimeout(50);
      }
      await page.waitForTimeout(400);
      assert.equal(await focused(), after, `${name}: the focus`);
      assert.deepEqual({ maps: tableMaps() - before.maps, pages: pages() - before.pages }, { maps, pages: tablePages }, `${name}: what was fetched`);
    }

    // The query tab shown: its editor's Ctrl+F is the editor's find, the hidden views take nothing;
    // the sidebar's Ctrl+Shift+F is taken from the editor too.
    await showTab(page, QID);
    const editor = page.locator("[data-testid=query-tab]:visible .monaco-editor");
    await editor.click();
    const before = { selects: sent.sql_select.length, queries: sent.sql_query.length };
    await page.keyboard.press("Control+r");
    await page.keyboard.press("Control+f");
    await editor.locator(".find-widget.visible").waitFor();
    await page.waitForTimeout(400);
    assert.equal(await focused(), "code editor");
    assert.deepEqual({ selects: sent.sql_select.length - before.selects, queries: sent.sql_query.length - before.queries }, { selects: 0, queries: 0 });
    await page.keyboard.press("Escape");
    await editor.click();
    await page.keyboard.press("Control+Shift+F");
    assert.equal(await focused(), "sidebar search");

    // A popover left open in the table's tab, hidden by Ctrl+4 (the query's tab is the fourth; no press closed the popover), takes no
    // Escape from the editor shown now: Escape closes the editor's find box.
    await showTab(page, "table:public.orders");
    await table.getByTestId("pager-range").click();
    await table.getByTestId("pager-page").waitFor();
    await page.keyboard.press("Control+4");
    await editor.waitFor();
    await editor.locator(".native-edit-context, textarea").first().focus();
    await page.keyboard.press("Control+f");
    await editor.locator(".find-widget.visible").waitFor();
    await page.keyboard.press("Escape");
    await editor.locator(".find-widget.visible").waitFor({ state: "detached", timeout: 5_000 });
    assert.equal(await page.getByTestId("pager-page").count(), 1, "the hidden tab's popover is still open");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("with the SQL editor focused, every window-wide key is the window's, and none of them edits the text", withPg, async () => {
    const { page, problems } = await openWindow();
    let QID = await openEveryKind(page);
    const editor = page.locator("[data-testid=query-tab]:visible .monaco-editor");
    const shown = (key) => page.locator(`.ws-tab[aria-selected=true][data-key="${key}"]`).waitFor({ timeout: 2_000 });
    const tabKeys = () => page.locator(".ws-tab").evaluateAll((tabs) => tabs.map((t) => t.dataset.key).join(" "));
    let connectionsWindows = 0;
    page.on("request", (r) => { if (/\/show_connections_window$/.test(r.url())) connectionsWindows++; });
    const text = "select 1";
    const typeText = async () => {
      await editor.click();
      await typeByHand(page, text);
      await page.keyboard.press("Escape");
    };
    await typeText();
    // The tabs are Dashboard, Schema Manager, the table and the query, the query's editor focused before each key.
    const cases = [
      // [keys, what the window did, how to go back]
      // the next tab, cyclic; the previous one; the second
      ["Control+BracketRight", () => shown("Dashboard"), null],
      ["Control+BracketLeft", () => shown("table:public.orders"), null],
      ["Control+2", () => shown("SchemaManager"), null],
      ["Control+p", () => page.locator(".ws-command-search").waitFor(), () => page.keyboard.press("Escape")],
      ["Control+Shift+I", () => page.locator("main[data-chat-panel=open]").waitFor(), () => page.getByTitle("AI Assistant (Shift+Ctrl+I)").click()],
      ["Control+n", () => until(() => connectionsWindows === 1, "show_connections_window"), null],
      ["Control+w", () => until(async () => await tabKeys() === "Dashboard SchemaManager table:public.orders", "the query's tab closed"),
        async () => { QID = await openQuery(page); await typeText(); }],
      ["Control+Shift+W", () => page.locator(".ws-tab").first().waitFor({ state: "detached" }), null],
    ];
    for (const [keys, did, back] of cases) {
      await showTab(page, QID);
      await editor.click();
      await page.keyboard.press("End");
      await page.keyboard.press(keys);
      await did();
      await back?.();
      if (keys === "Control+Shift+W") break;
      await showTab(page, QID);
      await editor.waitFor();
      assert.equal(await editorText(editor), text, `${keys}: the editor's text`);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
});
