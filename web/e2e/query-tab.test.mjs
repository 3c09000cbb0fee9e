// The query tab in Chromium through the real loopback bridge against the
// PostgreSQL peer: statements become result tabs, Stop leaves the page usable,
// a read-only connection refuses writing statements, the history pages.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { mariaDbConnection, pgConnection, startHarness, withMariaDb, withPg } from "./query-page/harness.mjs";
import { TEST_CONNECTION } from "./server.mjs";
import { external } from "./support/peers.mjs";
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

// On the stub the saved query and its statement cutting are the test's own: the whole text is one statement, and
// each statement's answer waits for `release` when a test holds it.
const onStub = { skip: external ? "answers the saved query's commands itself" : false };
async function withStubQuery(fn) {
  const context = harness.context;
  let held = null;
  const json = (route, value) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(value) });
  const answer = async (route) => {
    const cmd = decodeURIComponent(new URL(route.request().url()).pathname.split("/").pop());
    const args = route.request().postDataJSON() ?? {};
    if (cmd === "create_query") return json(route, "stub-query");
    if (cmd === "query_content") return json(route, "");
    if (cmd === "statements_position") {
      const lines = String(args.sql).split("\n");
      return json(route, args.sql === "" ? [] : [{ startLine: 1, startColumn: 1, endLine: lines.length, endColumn: lines.at(-1).length + 1 }]);
    }
    if (cmd === "sql_query") await held?.promise;
    if (cmd === "ddl_type") return json(route, { table: false, suggest: false });
    if (["update_query", "create_query_history", "query_history_list"].includes(cmd)) return json(route, cmd === "query_history_list" ? [] : null);
    return route.fallback();
  };
  const commands = /\/__stub\/invoke\/(create_query|query_content|statements_position|sql_query|ddl_type|update_query|create_query_history|query_history_list)$/;
  await context.route(commands, answer);
  const hold = () => {
    let release;
    held = { promise: new Promise((r) => { release = r; }) };
    return () => { held = null; release(); };
  };
  try {
    await fn(hold);
  } finally {
    await context.unroute(commands, answer);
  }
}

/** How many of the results the page's grids were given it still holds, after a full collection. */
async function heldResults(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.detach();
  return page.evaluate(() => window.__queryPage.results.filter((r) => r.deref() !== undefined).length);
}

describe("query tab on either server", () => {
  // On the stub every statement answers the stub's packed one-row reply; on the real bridge the peer's.
  const either = external ? withPg : {};
  const session = (fn) => (external ? fn() : withStubQuery(fn));
  test("a result the next run replaced, and a closed one, are no longer held by the page", either, async () => {
    await session(async () => {
      const { page, problems } = await harness.open(external ? pgConnection("qt-release") : TEST_CONNECTION, "");
      const footer = page.getByTestId("grid-footer").getByText("1 rows");
      await runAll(page, "select 7 as id");
      await footer.waitFor({ timeout: 15_000 });
      await runAll(page, "select 7 as id");
      await page.waitForFunction(() => window.__queryPage.results.length === 2, null, { timeout: 15_000 });
      await footer.waitFor();
      assert.equal(await heldResults(page), 1, "only the shown result is held once the next run replaced the first");
      await page.getByTestId("query-results-close").click();
      await page.getByTestId("query-results").waitFor({ state: "detached" });
      assert.equal(await heldResults(page), 0, "nothing of a closed result is held");
      assert.deepEqual(problems, []);
      await page.close();
    });
  });
});

/** Where each of the toolbar's buttons is drawn. */
const toolbarRects = (page) => page.locator(".query-tab-toolbar").evaluate((bar) => Object.fromEntries(
  [...bar.querySelectorAll("[data-testid]")].map((b) => [b.dataset.testid, JSON.stringify(b.getBoundingClientRect())])));

describe("query tab on the stub", () => {
  test("a selection starting and ending, and a run starting and ending, move none of the toolbar's buttons", onStub, async () => {
    await withStubQuery(async (hold) => {
      const { page, problems } = await harness.open(TEST_CONNECTION, "");
      const editor = page.getByTestId("query-editor");
      await editor.fill("select 1");
      const at = await toolbarRects(page);
      const run = JSON.parse(at["query-run"]);
      const same = async (what, offered) => {
        const now = await toolbarRects(page);
        for (const id of ["query-history", "query-format"]) assert.equal(now[id], at[id], `${what}: ${id} stays`);
        // the control offered now fills the same place
        const box = JSON.parse(now[offered]);
        assert.deepEqual([box.left, box.width], [run.left, run.width], `${what}: ${offered} in the run control's place`);
      };
      await editor.click();
      await page.keyboard.press("Control+a");
      await page.getByTestId("query-run-selection").waitFor();
      await same("a selection", "query-run-selection");
      await page.keyboard.press("End");
      await page.getByTestId("query-run").waitFor();
      await same("the selection ended", "query-run");
      const release = hold();
      await page.getByTestId("query-run").click();
      await page.getByRole("menuitem", { name: /Run All Statement/ }).click();
      await page.getByTestId("query-stop").waitFor();
      await same("a run", "query-stop");
      release();
      await page.locator("[data-mark=success]").waitFor();
      await same("the run ended", "query-run");
      assert.equal(await page.getByTestId("query-run").count(), 1, "the stand-ins carry no test id");
      assert.deepEqual(problems, []);
      await page.close();
    });
  });

  test("a result tab's statement card stays inside a small window", onStub, async () => {
    await withStubQuery(async () => {
      const { page, problems } = await harness.open(TEST_CONNECTION, "");
      await page.setViewportSize({ width: 420, height: 460 });
      const sql = Array.from({ length: 14 }, (_, i) => `select ${i} as a_rather_long_column_name_${i}, 'and a text that runs on' as t${i}`).join("\n");
      await runAll(page, sql);
      await page.locator("[data-mark=success]").waitFor();
      await page.getByTestId("query-result-tab").first().hover();
      const card = page.locator(".query-tab-sql-hover");
      await card.waitFor();
      await page.waitForTimeout(200);
      const box = await card.evaluate((el) => JSON.parse(JSON.stringify(el.getBoundingClientRect())));
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= 420 && box.bottom <= 460, `the card lies inside the window: ${JSON.stringify(box)}`);
      await page.screenshot({ path: join(output, "query-tab-hover-small-window.png") });
      assert.deepEqual(problems, []);
      await page.close();
    });
  });
});
