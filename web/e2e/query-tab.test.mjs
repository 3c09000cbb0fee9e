// The query tab in Chromium through the real loopback bridge against the
// PostgreSQL peer: statements become result tabs, Stop leaves the page usable,
// a read-only connection refuses writing statements, the history pages.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { mariaDbConnection, pgConnection, startHarness, withMariaDb, withPg } from "./query-page/harness.mjs";
import { output } from "./support/browser.mjs";
import { shownText } from "./support/shown-text.mjs";

let harness;
before(async () => { harness = await startHarness(); });
after(async () => { await harness?.close(); });

async function runAll(page, sql) {
  await page.getByTestId("query-editor").fill(sql);
  await page.getByTestId("query-run").click();
  await page.getByRole("menuitem", { name: /Run All Statement/ }).click();
}

const labels = (page) => page.getByTestId("query-result-tab").allInnerTexts();

describe("query tab", () => {
  test("select 1; select 2 gives two result tabs; the grid shows the selected one", withPg, async () => {
    const { page, problems } = await harness.open(pgConnection("qt-two"), "");
    await runAll(page, "select 1 as one; select 2 as two, 'x' as name");
    await page.waitForFunction(() => document.querySelectorAll("[data-mark=success]").length === 2, null, { timeout: 15_000 });
    assert.deepEqual(await labels(page), ["1. SELECT", "2. SELECT"]);
    await page.getByTestId("query-result-tab").nth(1).click();
    await page.getByTestId("grid-footer").getByText("1 rows").waitFor();
    await page.getByTestId("grid-footer").getByText("2 cols").waitFor();
    // a statement without rows or columns says so instead of drawing a grid
    await runAll(page, "create temporary table qt_tmp(a int); insert into qt_tmp values (1), (2)");
    // PostgreSQL's CREATE tag counts no rows: the dispatcher answers 0, not null
    await page.getByTestId("query-message").getByText("0 rows affected").waitFor({ timeout: 15_000 });
    await page.getByTestId("query-result-tab").nth(1).click();
    await page.getByTestId("query-message").getByText("2 rows affected").waitFor();
    await runAll(page, "select 1 as one; select 2 as two");
    await page.waitForFunction(() => document.querySelectorAll("[data-mark=success]").length === 2);
    await page.mouse.move(5, 5);
    await page.screenshot({ path: join(output, "query-tab.png") });
    assert.deepEqual(problems, []);
  });

  test("Stop during pg_sleep: the tasks stop, the late answer changes nothing, the next run works", withPg, async () => {
    const { page } = await harness.open(pgConnection("qt-stop"), "");
    await runAll(page, "select 1; select pg_sleep(2); select 3");
    await page.waitForFunction(() => document.querySelectorAll("[data-mark=running]").length === 1
      && document.querySelectorAll("[data-mark=success]").length === 1, null, { timeout: 15_000 });
    await page.getByTestId("query-stop").click();
    await page.getByTestId("query-run").waitFor();
    await page.getByTestId("query-result-tab").nth(1).click();
    await page.getByTestId("query-result-body").getByText("Stopped").waitFor();
    await page.waitForTimeout(2500);
    assert.equal(await page.locator("[data-mark=success]").count(), 1, "the second statement's late answer is dropped");
    await page.getByTestId("query-result-body").getByText("Stopped").waitFor();
    await runAll(page, "select 42 as answer");
    await page.getByTestId("grid-footer").getByText("1 rows").waitFor({ timeout: 15_000 });
    assert.deepEqual(await labels(page), ["1. SELECT"]);
  });

  test("a read-only connection refuses a writing statement in its tab; the next statement still runs; no history for it", withPg, async () => {
    const { page } = await harness.open(pgConnection("qt-readonly", true), "");
    await runAll(page, "delete from qt_nothing_here; select 7 as seven");
    await page.waitForFunction(() => document.querySelectorAll("[data-mark=success]").length === 1
      && document.querySelectorAll("[data-mark=failure]").length === 1, null, { timeout: 15_000 });
    assert.deepEqual(await labels(page), ["1. DELETE", "2. SELECT"]);
    assert.equal(await page.getByTestId("query-error").innerText(), "Error: The current connection is 'Read-only' mode");
    await page.getByTestId("query-history").click();
    await page.getByTestId("query-history-item").first().waitFor();
    assert.equal(await page.getByTestId("query-history-item").count(), 1);
    assert.match(await shownText(page.getByTestId("query-history-item")), /select 7 as seven/);
  });

  test("history pages by 30 while scrolling, newest first; Delete clears it", withPg, async () => {
    const { page } = await harness.open(pgConnection("qt-history"), "");
    await page.evaluate(async () => {
      const ipc = window.__VELMORINE_IPC__;
      for (let i = 1; i <= 31; i++) await ipc.invoke("create_query_history", { cid: "qt-history", qid: window.__queryPage.qid, content: `select ${i}`, errorContent: i === 31 ? "bad" : null });
    });
    await page.getByTestId("query-history").click();
    await page.getByTestId("query-history-item").nth(29).waitFor();
    assert.equal(await page.getByTestId("query-history-item").count(), 30);
    assert.match(await shownText(page.getByTestId("query-history-item").first()), /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\nselect \d+$/);
    await page.getByTestId("query-history-items").evaluate((el) => { el.scrollTop = el.scrollHeight; el.dispatchEvent(new Event("scroll")); });
    await page.getByTestId("query-history-item").nth(30).waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.getByTestId("query-history-item").count(), 31, "a page of 1 ends the paging");
    await page.getByTestId("query-history-clear").click();
    await page.waitForTimeout(300);
    await page.getByTestId("query-history").click();
    await page.getByTestId("query-history-list").getByText("No history").waitFor();
  });

  test("MariaDB: two statements give two result tabs; a read-only connection refuses the write", withMariaDb, async () => {
    const { page } = await harness.open(mariaDbConnection("qt-mariadb", true), "");
    await runAll(page, "select 1 as one; update nothing_here set a = 1; select 'x' as two");
    await page.waitForFunction(() => document.querySelectorAll("[data-mark=success]").length === 2
      && document.querySelectorAll("[data-mark=failure]").length === 1, null, { timeout: 15_000 });
    assert.deepEqual(await labels(page), ["1. SELECT", "2. UPDATE", "3. SELECT"]);
    await page.getByTestId("query-result-tab").nth(1).click();
    assert.equal(await page.getByTestId("query-error").innerText(), "Error: The current connection is 'Read-only' mode");
    await page.getByTestId("query-result-tab").nth(2).click();
    await page.getByTestId("grid-footer").getByText("1 rows").waitFor();
  });

  test("the results height is kept per query for the window's life; hovering a result tab shows its statement highlighted", withPg, async () => {
    const { page, problems } = await harness.open(pgConnection("qt-split"), "");
    const qid = await page.evaluate(() => window.__queryPage.qid);
    await runAll(page, "select 1 as one");
    await page.locator("[data-mark=success]").waitFor({ timeout: 15_000 });
    const pane = page.locator(`[data-split-pane="${qid}"]`);
    assert.equal(Math.round((await pane.boundingBox()).height), 220);
    const grip = page.locator(`[data-split="${qid}"] .ws-split-grip`);
    const box = await grip.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 100, { steps: 5 });
    await page.mouse.up();
    assert.equal(await page.evaluate((id) => sessionStorage.getItem(`SplitView-${id}`), qid), "320");
    assert.equal(await page.evaluate((id) => localStorage.getItem(`SplitView-${id}`), qid), null);

    await page.getByTestId("query-result-tab").first().hover();
    const hover = page.locator(".query-tab-sql-hover");
    await hover.locator("span[class*=mtk]").first().waitFor();
    assert.match(await hover.innerText(), /select\s1\sas\sone/);
    // (Its colours need the code editor's language, which this test page does not load: the workspace test checks them.)
    await page.screenshot({ path: join(output, "query-tab-split-hover.png") });

    // The same query opened again in this window keeps its height.
    await page.goto(page.url().replace(/#.*$/, `#qid=${qid}`));
    await page.reload();
    await page.waitForFunction(() => window.__queryPage?.state === "shown", null, { timeout: 30_000 });
    await runAll(page, "select 2 as two");
    await page.locator("[data-mark=success]").waitFor({ timeout: 15_000 });
    assert.equal(Math.round((await page.locator(`[data-split-pane="${qid}"]`).boundingBox()).height), 320);
    assert.deepEqual(problems, []);
    await page.close();
  });

  // A selection is cut by the editor's own statement cutting, which turns the back end's code-point columns into the
  // editor's UTF-16 ones: a character beyond the Basic Multilingual Plane must not shift the cut.
  test("a selection holding emoji, CJK or combining marks runs as its statements, each cut where it ends", withPg, async () => {
    const cases = [
      ["SELECT '😀😀😀😀' AS e; SELECT 2 AS n", ["SELECT '😀😀😀😀' AS e;", "SELECT 2 AS n"]],
      ["SELECT '汉字テスト' AS c;\nSELECT '𠀋' AS d", ["SELECT '汉字テスト' AS c;", "SELECT '𠀋' AS d"]],
      ["SELECT 'e\u0301👩\u200d💻' AS m; SELECT 3", ["SELECT 'e\u0301👩\u200d💻' AS m;", "SELECT 3"]],
    ];
    for (const [sql, want] of cases) {
      // a page of its own for each case, so no earlier result can be counted for this one's
      const { page, problems } = await harness.open(pgConnection("qt-selection-cut"), "");
      const editor = page.getByTestId("query-editor");
      await editor.fill(sql);
      await editor.click();
      await page.keyboard.press("Control+a");
      await page.getByTestId("query-run-selection").click();
      await page.waitForFunction((n) => document.querySelectorAll("[data-mark=running]").length === 0
        && document.querySelectorAll("[data-testid=query-result-tab]").length === n, want.length, { timeout: 30_000 });
      assert.equal(await page.locator("[data-mark=success]").count(), want.length,
        `${sql}: ${await page.locator("[data-testid=query-result-tab]").allInnerTexts()}`);
      const got = [];
      for (let i = 0; i < want.length; i++) {
        await page.getByTestId("query-result-tab").nth(i).hover();
        const hover = page.locator(".query-tab-sql-hover");
        await hover.waitFor();
        got.push((await hover.innerText()).replace(/\s+/g, " ").trim());
        await page.mouse.move(5, 5);
        await hover.waitFor({ state: "detached" });
      }
      assert.deepEqual(got, want.map((w) => w.replace(/\s+/g, " ")), sql);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });
});
