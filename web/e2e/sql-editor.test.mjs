// The SQL editor in Chromium, on its test page (e2e/editor-page) served in
// place of database.html's entry. Without a connection (#kind=…) the page
// checks the tokenizer rules per kind; with the loopback bridge and the
// PostgreSQL peer (VELMORINE_PG_*) it completes the peer's tables and columns,
// formats through the back end and finds the statement at the cursor.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { buildTestPage } from "./support/test-page.mjs";
import pg from "pg";
import { editorUrl, routeEditorPage } from "./editor-page/serve.mjs";
import { consoleError, launchBrowser, newContext, output, servePages, watchedPage, web } from "./support/browser.mjs";
import { needs } from "./support/peers.mjs";
import { pgPeerOptions } from "./support/pg-peer.mjs";

let built;
const withPeer = needs("the PostgreSQL peer");
const ctrl = process.platform === "darwin" ? "Meta" : "Control";

const PG_CONNECTION = {
  cid: "editor-test",
  name: "Editor test",
  config: { type: "PostgreSQL", options: pgPeerOptions() },
};

const TABLE = `edtest_orders_${process.pid}`;
const COLUMN = `edtest_shipped_${process.pid}`;

let server;
let base;
let browser;
let context;

before(async () => {
  built = await buildTestPage("editor");
  server = await servePages();
  base = server.url;
  mkdirSync(output, { recursive: true });
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 960, height: 600 });
  await routeEditorPage(context, built.dir);
});

after(async () => {
  await browser?.close();
  await server?.close();
  built?.remove();
});

async function openPage(hash, connection = PG_CONNECTION) {
  // The stub server answers no statements_position: its refusal is a rejected call, which logs nothing.
  const { page, problems } = await watchedPage(context, { console: consoleError });
  const t0 = Date.now();
  await page.goto(editorUrl(base, connection, hash));
  await page.waitForFunction(() => window.__editorTest?.state !== "connecting" && document.querySelector(".monaco-editor .view-lines"));
  if (process.env.VELMORINE_EDITOR_TIMES) console.log("page ready in", Date.now() - t0, "ms");
  assert.equal(await page.evaluate(() => window.__editorTest.state), "ready", await page.evaluate(() => window.__editorTest.error ?? ""));
  return { page, problems };
}

/** Token types of a text under a kind, as "text:type" pairs of the first line (white space left out). */
async function tokens(page, kind, text, keywords = [], functions = []) {
  const lines = await page.evaluate(([k, t, kw, fn]) => window.__editorTest.tokenize(k, t, kw, fn), [kind, text, keywords, functions]);
  const out = [];
  text.split("\n").forEach((line, i) => {
    const list = lines[i] ?? [];
    list.forEach(([offset, type], j) => {
      const piece = line.slice(offset, list[j + 1]?.[0] ?? line.length);
      if (piece.trim() !== "") out.push(`${piece}:${type}`);
    });
  });
  return out;
}

describe("tokenizer rules per kind", () => {
  const KW = ["SELECT", "FROM", "WHERE", "GROUP BY", "AS"];
  const cases = [
    // [kind, text, functions, expected pieces (subset, in order)]
    ["MySQL", "SELECT 1 # note", [], ["SELECT:keyword.sql", "1:number.sql", "# note:comment.sql"]],
    ["MariaDB", "SELECT `my col` FROM t", [], ["SELECT:keyword.sql", "`:identifier.quote.sql", "my col:identifier.sql"]],
    ["MySQL", "SELECT 'it\\'s' FROM t", [], ["SELECT:keyword.sql", "'it\\'s':string.sql", "FROM:keyword.sql"]],
    ["PostgreSQL", 'SELECT "My Col" FROM t', [], ["SELECT:keyword.sql", '":identifier.quote.sql', "My Col:identifier.sql"]],
    ["PostgreSQL", "SELECT `x` FROM t", [], ["SELECT:keyword.sql", "`:", "x:identifier.sql", "`:", "FROM:keyword.sql"]],
    ["PostgreSQL", "select 1 from t", [], ["select:keyword.sql", "1:number.sql", "from:keyword.sql"]],
    ["PostgreSQL", "SELECT lower(a) FROM t", ["lower"], ["SELECT:keyword.sql", "lower:predefined.sql"]],
    ["SQLite", "SELECT [my col], N'x' FROM t", [], ["SELECT:keyword.sql", "[:identifier.quote.sql", "my col:identifier.sql"]],
    ["MSSQL", "SELECT N'text' -- c", [], ["SELECT:keyword.sql", "N'text':string.sql", "-- c:comment.sql"]],
    ["ClickHouse", "SELECT 'a''b'", [], ["SELECT:keyword.sql", "'a''b':string.sql"]],
    ["Databricks", "SELECT abs(x), abs FROM t", ["abs"], ["SELECT:keyword.sql", "abs:predefined.sql", "abs:identifier.sql", "FROM:keyword.sql"]],
    ["Databricks", "SELECT /* a /* b */ c */ 1", [], ["SELECT:keyword.sql", "1:number.sql"]],
    ["Databricks", "SELECT `a``b`, r'x\\'y', TRUE", [], ["SELECT:keyword.sql", "a``b:identifier.sql", "r'x\\'y':string.sql", "TRUE:keyword.sql"]],
    // A multi-word entry never colours: GROUP and BY stay identifiers.
    ["PostgreSQL", "SELECT a FROM t GROUP BY a", [], ["GROUP:identifier.sql", "BY:identifier.sql"]],
  ];
  test("every case colours as its kind's rules say", async () => {
    const { page, problems } = await openPage("kind=PostgreSQL");
    for (const [kind, text, functions, expected] of cases) {
      const got = await tokens(page, kind, text, KW, functions);
      // Monarch merges neighbouring pieces of one type; compare against the joined stream.
      let from = 0;
      for (const piece of expected) {
        const at = got.indexOf(piece, from);
        assert.ok(at >= 0, `${kind}: ${JSON.stringify(text)} lacks ${piece} after #${from} in ${JSON.stringify(got)}`);
        from = at + 1;
      }
    }
    // Nested comments close at the matching */ only on Databricks.
    const nested = await tokens(page, "Databricks", "/* a /* b */ c */ SELECT", KW);
    assert.deepEqual(nested.at(-1), "SELECT:keyword.sql");
    const flat = await tokens(page, "PostgreSQL", "/* a /* b */ c */ SELECT", KW);
    assert.ok(flat.includes("c:identifier.sql"), JSON.stringify(flat));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the editor in light, then dark when the system scheme switches, with its current statement", async () => {
    const sql = "-- orders of the week\nSELECT id, lower(name) AS who, 42 AS answer\nFROM \"orders\"\nWHERE shipped = 'yes';\n\nSELECT 2;";
    const { page, problems } = await openPage(`kind=PostgreSQL&preview=1&sql=${encodeURIComponent(sql)}`);
    await page.waitForFunction(() => document.querySelector(".view-lines")?.textContent.includes("orders"));
    // The read-only view below the editor: six lines of 22 px plus its padding.
    assert.equal(await page.evaluate(() => document.querySelector("[data-testid=sql-highlight]").getBoundingClientRect().height), 6 * 22 + 8);
    const keywordColor = () => page.evaluate(() => {
      const span = [...document.querySelectorAll(".view-lines span span")].find((s) => s.textContent === "SELECT");
      return span ? getComputedStyle(span).color : null;
    });
    for (const scheme of ["light", "dark"]) {
      // The open editor follows the system colour scheme without reopening.
      await page.emulateMedia({ colorScheme: scheme });
      const expected = scheme === "light" ? "rgb(215, 58, 73)" : "rgb(157, 137, 235)";
      await page.waitForFunction((want) => {
        const span = [...document.querySelectorAll(".view-lines span span")].find((s) => s.textContent === "SELECT");
        return span !== undefined && getComputedStyle(span).color === want;
      }, expected, { timeout: 10_000 });
      assert.equal(await keywordColor(), expected);
      // The read-only view is coloured again for the new scheme.
      await page.waitForFunction((want) => [...document.querySelectorAll("[data-testid=sql-highlight] span")]
        .some((s) => s.textContent === "SELECT" && getComputedStyle(s).color === want), expected, { timeout: 10_000 });
      await page.screenshot({ path: join(output, `sql-editor-${scheme}.png`) });
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("settings from another window", () => {
  test("a font size and word wrap chosen in the settings window reach an open editor through the event", async () => {
    const { page, problems } = await openPage("kind=PostgreSQL&sql=SELECT%201");
    const options = () => page.evaluate(() => {
      const o = window.__editorTest.editor().getRawOptions();
      return { fontSize: o.fontSize, wordWrap: o.wordWrap, lineHeight: o.lineHeight };
    });
    assert.equal((await options()).fontSize, 13);
    const settings = await context.newPage();
    await settings.goto(`${base}/settings.html?tab=editor`);
    await settings.getByTestId("font-size").waitFor();
    await settings.getByTestId("font-size").fill("20");
    await settings.getByTestId("word-wrap").selectOption("off");
    await page.waitForFunction(() => {
      const o = window.__editorTest.editor().getRawOptions();
      return o.fontSize === 20 && o.wordWrap === "off";
    });
    assert.equal((await options()).lineHeight, 22);
    // The drawn text follows the option, not only the option record.
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".view-lines")).fontSize), "20px");
    await settings.evaluate(() => { localStorage.removeItem("EditorFontSize"); localStorage.removeItem("EditorWordWrap"); });
    await settings.close();
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("on the PostgreSQL peer's connection", () => {
  let client;
  before(async () => {
    if (withPeer.skip) return;
    client = new pg.Client({
      host: process.env.VELMORINE_PG_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_PG_PORT), user: "velmorine",
      password: process.env.VELMORINE_PG_PASSWORD, database: process.env.VELMORINE_PG_DATABASE ?? "velmorine",
    });
    await client.connect();
    await client.query(`CREATE TABLE IF NOT EXISTS ${TABLE} (id int, ${COLUMN} boolean)`);
  });
  after(async () => {
    if (client) { await client.query(`DROP TABLE IF EXISTS ${TABLE}`); await client.end(); }
  });

  test("completion offers the connection's tables and columns", withPeer, async () => {
    const { page, problems } = await openPage("");
    await page.waitForFunction(() => window.__editorTest.completionCount > 0, null, { timeout: 20_000 });
    await page.click(".monaco-editor .view-lines");
    await page.keyboard.type("SELECT * FROM edtest_ord");
    await page.keyboard.press(`Control+Space`);
    const row = page.locator(".suggest-widget .monaco-list-row", { hasText: TABLE });
    await row.first().waitFor({ timeout: 10_000 }).catch(async (e) => {
      await page.screenshot({ path: join(output, "sql-editor-completion-failed.png") });
      console.log(await page.evaluate(() => [window.__editorTest.completionCount, window.__editorTest.editor().getValue(), document.querySelector(".suggest-widget")?.textContent]));
      throw e;
    });
    assert.match(await row.first().textContent(), /Table/);
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => window.__editorTest.editor().getValue()), `SELECT * FROM ${TABLE}`);
    await page.keyboard.type(" WHERE edtest_shi");
    await page.keyboard.press(`Control+Space`);
    await page.locator(".suggest-widget .monaco-list-row", { hasText: COLUMN }).first().waitFor({ timeout: 10_000 });
    // Escape is the completion list's: it closes and nothing is inserted.
    await page.keyboard.press("Escape");
    await page.locator(".suggest-widget.visible").waitFor({ state: "detached", timeout: 5_000 }).catch(async () => {
      assert.equal(await page.locator(".suggest-widget.visible").count(), 0, "Escape closes the completion list");
    });
    assert.equal(await page.evaluate(() => window.__editorTest.editor().getValue()), `SELECT * FROM ${TABLE} WHERE edtest_shi`);
    // Typed on with the list coming and going at each word, the text is exactly what was typed (no blank of the list's own).
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Delete");
    const typed = `update ${TABLE}  set id = 1 where ${COLUMN} is null`.replace("  ", " ");
    await page.keyboard.type(typed, { delay: 40 });
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => window.__editorTest.editor().getValue()), typed);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the format key formats the statement at the cursor, one undo restores it", withPeer, async () => {
    const sql = "select id,name from t where id=1;";
    const { page, problems } = await openPage(`sql=${encodeURIComponent(sql)}`);
    const expected = await page.evaluate((s) => window.__VELMORINE_IPC__.invoke("format", { sql: s }), sql);
    assert.notEqual(expected, sql);
    await page.click(".monaco-editor .view-lines");
    // The statement bounds arrive once typing pauses.
    await page.waitForFunction(() => document.querySelector(".sql-current-statement"));
    await page.keyboard.press(`${ctrl}+Shift+L`);
    await page.waitForFunction((s) => window.__editorTest.editor().getValue() !== s, sql);
    assert.equal(await page.evaluate(() => window.__editorTest.editor().getValue()), expected);
    await page.keyboard.press(`${ctrl}+Z`);
    assert.equal(await page.evaluate(() => window.__editorTest.editor().getValue()), sql);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the context menu offers what the selection allows; a dropped file is inserted at the cursor", withPeer, async () => {
    const sql = "select  1 ;\nSELECT 2";
    const { page, problems } = await openPage(`sql=${encodeURIComponent(sql)}`);
    const menu = async (answer) => {
      await page.evaluate((path) => { window.__nativeAnswers.menu = path; window.__nativeAnswers.menus.length = 0; }, answer);
      await page.locator(".monaco-editor .view-lines").click({ button: "right", position: { x: 30, y: 8 } });
      await page.waitForFunction(() => window.__nativeAnswers.menus.length > 0);
      return page.evaluate(() => window.__nativeAnswers.menus[0].map((i) => `${i.label}${i.enabled ? "" : " (off)"}`));
    };
    await page.evaluate(() => { const e = window.__editorTest.editor(); e.focus(); e.setPosition({ lineNumber: 1, column: 3 }); });
    assert.deepEqual(await menu(null), ["Run Current Statement", "Run All Statement", "Run Selection SQL (off)", "Format SQL", "Minify SQL", "Cut (off)", "Copy (off)", "Paste"]);
    await page.evaluate(() => { window.__editorTest.editor().setSelection({ startLineNumber: 2, startColumn: 1, endLineNumber: 2, endColumn: 9 }); });
    const withSelection = await menu(["Run Selection SQL"]);
    assert.deepEqual(withSelection.slice(0, 3), ["Run Current Statement (off)", "Run All Statement (off)", "Run Selection SQL"]);
    await page.waitForFunction(() => window.__editorTest.runs.length === 1 && window.__editorTest.runs[0].done);
    assert.deepEqual(await page.evaluate(() => window.__editorTest.runs.map(({ type, sql }) => ({ type, sql }))), [{ type: 2, sql: "SELECT 2" }]);

    // Two files dropped at once land at the cursor, in order.
    await page.evaluate(() => { const e = window.__editorTest.editor(); e.setValue("AB"); e.setPosition({ lineNumber: 1, column: 2 }); });
    await page.evaluate(() => {
      const target = document.querySelector('[data-testid="sql-editor"]');
      const data = new DataTransfer();
      data.items.add(new File(["-- one\n"], "one.sql", { type: "text/plain" }));
      data.items.add(new File(["-- two\n"], "two.sql", { type: "text/plain" }));
      for (const type of ["dragenter", "dragover", "drop"]) target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
    });
    await page.waitForFunction(() => window.__editorTest.editor().getValue() !== "AB");
    assert.equal(await page.evaluate(() => window.__editorTest.editor().getValue()), "A-- one\n-- two\nB");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("Ctrl+Enter runs the statement at the cursor, or the selection", withPeer, async () => {
    const sql = "SELECT 1;\nSELECT 'two;three' AS x;\nSELECT 3";
    const { page, problems } = await openPage(`sql=${encodeURIComponent(sql)}`);
    await page.evaluate(() => { const e = window.__editorTest.editor(); e.focus(); e.setPosition({ lineNumber: 2, column: 5 }); });
    await page.waitForFunction(() => document.querySelector(".sql-current-statement"));
    await page.keyboard.press(`${ctrl}+Enter`);
    await page.keyboard.press(`${ctrl}+Shift+Enter`);
    await page.evaluate(() => { window.__editorTest.editor().setSelection({ startLineNumber: 3, startColumn: 1, endLineNumber: 3, endColumn: 7 }); });
    // A selection wins even with the cursor inside another statement.
    await page.keyboard.press(`${ctrl}+Enter`);
    // Run right after an edit, before the editor's statement bounds caught up: the bounds of the new text are read first.
    await page.evaluate(() => { const e = window.__editorTest.editor(); e.setValue("SELECT 7;\nSELECT 8"); e.setPosition({ lineNumber: 2, column: 3 }); });
    await page.keyboard.press(`${ctrl}+Shift+Enter`);
    await page.keyboard.press(`${ctrl}+Enter`);
    await page.waitForFunction(() => window.__editorTest.runs.length === 5 && window.__editorTest.runs.every((r) => r.done));
    const runs = await page.evaluate(() => window.__editorTest.runs.map(({ type, sql }) => ({ type, sql })));
    assert.deepEqual(runs, [
      { type: 0, sql: "SELECT 'two;three' AS x;" },
      { type: 1, sql: ["SELECT 1;", "SELECT 'two;three' AS x;", "SELECT 3"] },
      { type: 2, sql: "SELECT" },
      { type: 1, sql: ["SELECT 7;", "SELECT 8"] },
      { type: 0, sql: "SELECT 8" },
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
