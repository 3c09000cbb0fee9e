// Big values in every single-value view, in Chromium. On the stub, through
// the views' test page (e2e/big-value-page): the cell viewer, the cell editor,
// the row editor and the key detail each open a 5,000,000-character text with
// the bar of the shown characters, a typed key lands where the caret is, the
// value handed on is the whole text with that key in it, and an untouched
// value is handed on unchanged; the row editor's statement of it is shown
// by windows. On the real bridge with the PostgreSQL peer: a
// 5,000,000-character text cell is edited in the table view, committed, and
// read back with psql exactly; a 1,000,000-byte cell is saved as a file whole.
import assert from "node:assert/strict";
import { readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { buildTestPage } from "./support/test-page.mjs";
import { launchBrowser, newContext, output, watchedPage, web } from "./support/browser.mjs";
import { startServer } from "./server.mjs";
import { pgConnection, psql, startHarness, withPg } from "./query-page/harness.mjs";
import { external } from "./support/peers.mjs";

const stubOnly = { skip: external ? "runs on the stub server" : false };
const LENGTH = 5_000_000;

describe("big values on the views' test page", stubOnly, () => {
  let server;
  let browser;
  let page;
  let problems;
  let built;
  before(async () => {
    built = await buildTestPage("big-value");
    server = await startServer({ root: built.dir + "/" });
    browser = await launchBrowser({ unhinted: true });
    const context = await newContext(browser, { width: 1100, height: 760 });
    ({ page, problems } = await watchedPage(context));
    await page.goto(`${server.url}/e2e/big-value-page/big.html`);
    await page.waitForFunction(() => window.__bigValue?.state === "ready");
  });
  after(async () => { await browser?.close(); await server?.close(); built?.remove(); });

  const TARGET = {
    "cell-viewer": "[data-testid=grid-cell-viewer] textarea",
    "cell-editor": "[data-testid=cell-editor-text]",
    "row-editor": "[data-testid=row-field][data-column=big] [data-testid=row-field-text]",
    "key-detail": "[data-testid=kv-value-text]",
  };
  /** What the open editor hands on: the cell editor's commit (after Enter, its Ok) or the row editor's record. */
  const handedOn = (view) => page.evaluate((view) => {
    const s = window.__bigValue.saved();
    const v = view === "cell-editor" ? s.cell : s.record.values.big;
    return v === undefined ? null : { length: v.value.length, head: v.value.slice(0, 12), tail: v.value.slice(-20), same: v.value === window.__bigValue.values().text };
  }, view);

  for (const view of Object.keys(TARGET)) {
    test(`${view}: a 5,000,000-character text opens with the shown characters named and the whole value kept`, async () => {
      await page.evaluate((view) => window.__bigValue.open(view, "text"), view);
      const area = page.locator(TARGET[view]);
      const range = page.getByTestId("text-window-range");
      // The key detail shows a Redis string as its record's indented JSON, a few characters longer.
      const total = view === "key-detail" ? await page.evaluate(() => JSON.stringify(window.__bigValue.values().kv.text.value, null, 2).length) : LENGTH;
      const n = (x) => x.toLocaleString("en");
      assert.equal(await range.textContent(), `Characters 1–10,000 / ${n(total)}`);
      assert.equal((await area.inputValue()).length, 10_000);
      const editing = view === "cell-editor" || view === "row-editor";
      assert.equal(await area.evaluate((a) => a.readOnly), !editing);
      await page.getByRole("button", { name: "Next page" }).click();
      assert.equal(await range.textContent(), `Characters 10,001–20,000 / ${n(total)}`);
      await page.getByRole("button", { name: "Last page" }).click();
      assert.equal(await range.textContent(), `Characters ${n(total - 9_999)}–${n(total)} / ${n(total)}`);
      if (!editing) return;
      const expected = await page.evaluate(() => window.__bigValue.values().text);
      // A key at the very end of the value lands there; the text before it is all kept.
      await area.focus();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("Z!");
      assert.equal(await range.textContent(), "Characters 4,990,001–5,000,002 / 5,000,002");
      if (view === "cell-editor") await page.keyboard.press("Enter");
      const after = await handedOn(view);
      assert.equal(after.length, LENGTH + 2);
      assert.equal(after.head, expected.slice(0, 12));
      assert.equal(after.tail, `${expected.slice(-18)}Z!`);
      if (view === "row-editor") {
        // The statement carrying the value is shown a window at a time, not coloured whole.
        await page.getByTestId("row-view-sql").click();
        const statement = page.getByTestId("row-sql");
        assert.match(await statement.getByTestId("text-window-range").textContent(), /^Characters 1–10,000 \/ 5,000,0\d\d$/);
        assert.match(await statement.getByTestId("statement-text").inputValue(), /^UPDATE "public"."big" SET "big" = /);
      }
      assert.deepEqual(problems, []);
    });
  }

  test("cell-editor: Ok on an untouched 5,000,000-character text hands nothing on (the value stays as fetched)", async () => {
    await page.evaluate(() => window.__bigValue.open("cell-editor", "text"));
    await page.getByRole("button", { name: "Next page" }).click();
    await page.getByTestId("cell-editor-ok").click();
    assert.equal(await handedOn("cell-editor"), null);
  });

  test("row-editor: moving through the windows of an untouched value leaves it the same as the row's", async () => {
    await page.evaluate(() => window.__bigValue.open("row-editor", "text"));
    await page.getByRole("button", { name: "Next page" }).click();
    await page.getByRole("button", { name: "Previous page" }).click();
    assert.equal(await page.getByTestId("row-apply").isDisabled(), true, "nothing changed: Update is disabled");
  });

  test("bytes and a 100,000-element JSON value open in every view", async () => {
    for (const view of Object.keys(TARGET)) {
      for (const kind of ["bytes", "json"]) {
        const ms = await page.evaluate(([v, k]) => window.__bigValue.open(v, k), [view, kind]);
        assert.ok(await page.locator(TARGET[view]).isVisible(), `${view} ${kind} shows its text area (${ms} ms)`);
      }
    }
    await page.evaluate(() => window.__bigValue.open("cell-editor", "bytes"));
    assert.equal(await page.locator(TARGET["cell-editor"]).getAttribute("placeholder"), "1.0 MB");
  });
});

describe("big values through the real bridge", withPg, () => {
  const schema = `bv_${process.pid}`;
  let harness;
  before(async () => {
    harness = await startHarness();
    psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE; CREATE SCHEMA ${schema};
      CREATE TABLE ${schema}.big (id int PRIMARY KEY, raw bytea, note text);
      INSERT INTO ${schema}.big SELECT 1, (SELECT string_agg(set_byte('\\x00'::bytea, 0, g % 256), ''::bytea) FROM generate_series(1, 1000000) g),
        repeat('0123456789', 500000);`);
  });
  after(async () => { await harness?.close(); psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE;`); });

  const cellPoint = (page, row, col) => page.evaluate(([row, col]) => {
    const g = window.__queryPage.grids.find((x) => x.canvas.isConnected && x.canvas.offsetParent !== null);
    const box = g.container.getBoundingClientRect();
    const r = g.getCellPosition({ row, col });
    return { x: box.left + r.x + r.width / 2, y: box.top + r.y + r.height / 2 };
  }, [row, col]);

  test("a 5,000,000-character cell edited at its end is committed whole; 1,000,000 bytes are saved as a file whole", async () => {
    const { page, problems } = await harness.open(pgConnection("bv-edit"), `schema=${schema}&table=big`);
    await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.getQuery().rows.length > 0), null, { timeout: 30_000 });
    // bytes: Save as file writes every byte
    let cell = await cellPoint(page, 0, 1);
    await page.mouse.dblclick(cell.x, cell.y);
    const path = join(tmpdir(), `velmorine-big-${process.pid}.bin`);
    await page.evaluate((path) => { window.__nativeAnswers.savePath = path; }, path);
    await page.getByTestId("cell-editor").getByTestId("save-as-file").click();
    const want = Buffer.from(psql(`SELECT encode(raw, 'hex') FROM ${schema}.big`)[0], "hex");
    for (let i = 0; i < 100; i++) { try { if (readFileSync(path).length === want.length) break; } catch { /* not yet */ } await page.waitForTimeout(100); }
    assert.ok(readFileSync(path).equals(want), "the file holds the 1,000,000 bytes");
    rmSync(path, { force: true });
    await page.keyboard.press("Escape");
    // text: a key at the end of the value, Enter (Ok), then the commit
    cell = await cellPoint(page, 0, 2);
    const opened = Date.now();
    await page.mouse.dblclick(cell.x, cell.y);
    await page.getByTestId("text-window-range").waitFor();
    console.log(`the cell editor of 5,000,000 characters opened in ${Date.now() - opened} ms`);
    await page.getByTestId("cell-editor-text").focus();
    // The editor's own pager: the table view's footer has one of the same names.
    await page.getByTestId("cell-editor").getByRole("button", { name: "Last page" }).click();
    await page.getByTestId("cell-editor-text").focus();
    await page.keyboard.press("Control+End");
    await page.keyboard.type("!");
    await page.keyboard.press("Enter");
    await page.getByTestId("commit-button").click();
    await page.getByTestId("commit-button").waitFor({ state: "detached", timeout: 60_000 });
    assert.deepEqual(psql(`SELECT length(note), note = repeat('0123456789', 500000) || '!' FROM ${schema}.big`), ["5000001|t"]);
    await page.screenshot({ path: join(output, "big-value-table-view.png") });
    assert.deepEqual(problems, []);
  });
});
