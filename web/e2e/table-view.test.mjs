// The table view and table editing in Chromium through the real loopback
// bridge against the PostgreSQL peer: a table with a composite foreign key is
// filtered, sorted, paged and its key followed into another tab; cells are
// edited, rows added and deleted and committed, then read back with psql; a
// read-only connection shows the editing items disabled. On the MariaDB peer a
// table is filtered and a cell edit committed, read back with the mariadb client.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { mariaDbConnection, pgConnection, psql, startHarness, withMariaDb, withPg } from "./query-page/harness.mjs";
import { TEST_CONNECTION } from "./server.mjs";
import { output } from "./support/browser.mjs";
import { queryOutput } from "./support/packed.mjs";
import { external } from "./support/peers.mjs";
import { until } from "./support/until.mjs";
import { shownText } from "./support/shown-text.mjs";

const schema = `tv_${process.pid}`;
let harness;
before(async () => {
  harness = await startHarness();
  if (withPg.skip) return;
  psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE; CREATE SCHEMA ${schema};
    CREATE TABLE ${schema}.parent (a int, b text, label text, PRIMARY KEY (a, b));
    CREATE TABLE ${schema}.child (id int PRIMARY KEY, pa int, pb text, note text, FOREIGN KEY (pa, pb) REFERENCES ${schema}.parent (a, b));
    INSERT INTO ${schema}.parent SELECT g, 'k' || g, 'parent ' || g FROM generate_series(1, 150) g;
    INSERT INTO ${schema}.child SELECT g, g % 150 + 1, 'k' || (g % 150 + 1), 'note ' || g FROM generate_series(1, 250) g;`);
});
after(async () => {
  await harness?.close();
  if (!withPg.skip) psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE;`);
});

const tableHash = (table) => `schema=${schema}&table=${table}`;
const footer = (page) => page.getByTestId("table-view").locator(":visible").getByTestId("grid-footer");

/** Page coordinates of a cell of the visible grid, or of one of its key markers. */
function cellPoint(page, row, col, marker = null) {
  return page.evaluate(([row, col, marker]) => {
    const qp = window.__queryPage;
    const g = qp.grids.find((x) => x.canvas.isConnected && x.canvas.offsetParent !== null);
    const box = g.container.getBoundingClientRect();
    if (marker === null) {
      const r = g.getCellPosition({ row, col });
      return { x: box.left + r.x + r.width / 2, y: box.top + r.y + r.height / 2 };
    }
    const m = qp.markerRects(g.ranges[col + 1], row, g.markers?.[col]).find((x) => x.direction === marker);
    return { x: box.left + m.x - g.container.scrollLeft + m.w / 2, y: box.top + m.y - g.container.scrollTop + m.h / 2 };
  }, [row, col, marker]);
}
const visibleCell = (page, row, col) => page.evaluate(([row, col]) => {
  const g = window.__queryPage.grids.find((x) => x.canvas.isConnected && x.canvas.offsetParent !== null);
  const v = g.getQuery().rows.cell(row, col);
  return typeof v === "bigint" ? Number(v) : v;
}, [row, col]);

/** Right-clicks a point and waits until the page has asked for its native menu (answered from __nativeAnswers.menu). */
async function menuAt(page, point, path) {
  const before = await page.evaluate((path) => { window.__nativeAnswers.menu = path; return window.__nativeAnswers.menus.length; }, path);
  await page.mouse.click(point.x, point.y, { button: "right" });
  await page.waitForFunction((n) => window.__nativeAnswers.menus.length > n, before);
}

async function applyWhere(page, text) {
  const input = page.getByTestId("table-view").locator(":visible").getByTestId("where-text").first();
  await input.fill(text);
  await page.keyboard.press("Escape");
  await page.keyboard.press("Enter");
}

// Every command a page sends, in order, with its argument (both bridges post
// each command to a path ending in its name, through the page's fetch).
// Added to the browser context that every page shares, it may run more than
// once in a page: only the first records.
const RECORD_COMMANDS = () => {
  if (window.__sent) return;
  window.__sent = [];
  const real = window.fetch;
  window.fetch = (input, init) => {
    const m = /\/__(?:stub\/invoke|ipc)\/([^/?]+)$/.exec(String(input?.url ?? input));
    if (m) window.__sent.push({ cmd: decodeURIComponent(m[1]), args: typeof init?.body === "string" ? init.body : "" });
    return real(input, init);
  };
};
const READS = new Set(["sql_query", "sql_select"]);

/** Opens a table with every command recorded from the start. */
async function openRecorded(connection, table) {
  const first = await harness.open(connection, tableHash(table));
  await first.page.context().addInitScript(RECORD_COMMANDS);
  await first.page.close();
  return harness.open(connection, tableHash(table));
}

/** The reads sent from `from` on once the view is at rest; asserts none went twice and the page went first. */
async function readsSince(page, from) {
  await page.waitForFunction(() => !document.querySelector("[data-testid=table-refresh]").disabled);
  await page.waitForTimeout(300);
  const reads = (await page.evaluate(() => window.__sent)).slice(from).filter((c) => READS.has(c.cmd));
  const seen = new Set();
  for (const r of reads) {
    const key = `${r.cmd} ${r.args}`;
    assert.ok(!seen.has(key), `asked twice: ${key}`);
    seen.add(key);
  }
  assert.equal(reads[0]?.cmd, "sql_query", `the page's rows go first: ${reads.map((r) => r.cmd).join(", ")}`);
  assert.equal(reads.filter((r) => r.cmd === "sql_query").length, 1);
  return reads;
}

describe("table view", () => {
  test("composite foreign key table: filter, sort, page, follow the key into another tab", withPg, async () => {
    const { page, problems } = await harness.open(pgConnection("tv-browse"), tableHash("child"));
    await footer(page).getByText("250 rows").waitFor({ timeout: 15_000 });
    await footer(page).getByText("1–100 rows").waitFor();
    // sort: id descending (ascending, then descending)
    await page.getByTestId("table-sort").click();
    await page.getByTestId("sort-column").filter({ hasText: /^id/ }).click();
    await page.getByTestId("sort-column").filter({ hasText: /^id/ }).click();
    await page.getByTestId("table-sort").click();
    await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.getQuery().rows.length && g.getQuery().rows.cell(0, 0) === 250));
    // paging: next page, then the last page by the footer
    await page.getByTestId("pager-next").click();
    await footer(page).getByText("101–200 rows").waitFor();
    assert.equal(await visibleCell(page, 0, 0), 150);
    await page.getByTestId("pager-last").click();
    await footer(page).getByText("201–300 rows").waitFor();
    await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.getQuery().rows.length === 50));
    // filter: back to page 1, the count follows
    await applyWhere(page, "pa = 3");
    await footer(page).getByText("2 rows").first().waitFor();
    await footer(page).getByText("1–100 rows").waitFor();
    await page.getByTestId("table-view-sql").click();
    assert.match(await shownText(page.getByTestId("table-sql")), /WHERE\s+pa = 3\s+ORDER BY\s+"id" DESC/);
    await page.getByTestId("table-view-sql").click();
    assert.equal(await visibleCell(page, 0, 0), 152);
    await page.mouse.move(5, 5);
    await page.screenshot({ path: join(output, "table-view.png") });
    // follow the composite key from the pb column: the parent opens in another tab, filtered
    const point = await cellPoint(page, 0, 2, 0);
    await page.mouse.click(point.x, point.y);
    await page.getByRole("tab", { name: `${schema}.parent` }).waitFor();
    assert.equal(await page.getByRole("tab", { name: `${schema}.parent` }).getAttribute("aria-selected"), "true");
    const parentWhere = page.getByTestId("where-text").nth(1);
    await page.waitForFunction((s) => document.querySelectorAll("[data-testid=where-text]")[1]?.value === s, `"b" = 'k3'`);
    assert.equal(await parentWhere.inputValue(), `"b" = 'k3'`);
    await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.canvas.offsetParent !== null && g.getQuery().rows.length === 1 && g.getQuery().rows.cell(0, 2) === "parent 3"));
    // following again into the open tab reuses it and replaces its filter
    await page.getByRole("tab", { name: `${schema}.child` }).click();
    const first = await cellPoint(page, 0, 1, 0);
    await page.mouse.click(first.x, first.y);
    await page.waitForFunction(() => document.querySelectorAll("[data-testid=where-text]")[1]?.value === `"a" = 3`);
    assert.equal(await page.getByTestId("page-tab").count(), 2);
    assert.deepEqual(problems, []);
  });

  test("edit a cell, add a row, delete a row, commit; psql reads the rows back", withPg, async () => {
    const { page, problems } = await harness.open(pgConnection("tv-edit"), tableHash("child"));
    await footer(page).getByText("250 rows").waitFor({ timeout: 15_000 });
    await applyWhere(page, "id <= 3");
    await footer(page).getByText("3 rows").first().waitFor();
    await page.getByTestId("table-sort").click();
    await page.getByTestId("sort-column").filter({ hasText: /^id/ }).click();
    await page.getByTestId("table-sort").click();
    // insert a row through the row editor (only the set columns are sent)
    await page.getByTestId("table-row-editor").click();
    const fields = page.getByTestId("row-field-text");
    await fields.nth(0).fill("1000");
    await fields.nth(1).fill("1");
    await fields.nth(2).fill("k1");
    await page.getByTestId("row-view-sql").click();
    await page.getByText(`INSERT INTO "${schema}"."child" ("id","pa","pb") VALUES ('1000','1','k1');`).waitFor();
    await page.getByTestId("row-apply").click();
    await page.getByTestId("row-editor").waitFor({ state: "detached" });
    await page.waitForFunction(() => !document.querySelector("[data-testid=table-refresh]").disabled);
    assert.deepEqual(psql(`SELECT id, pa, pb, note IS NULL FROM ${schema}.child WHERE id = 1000`), ["1000|1|k1|t"]);
    // edit the note of id 1 in the cell editor
    const cell = await cellPoint(page, 0, 3);
    await page.mouse.dblclick(cell.x, cell.y);
    await page.getByTestId("cell-editor-text").fill("edited 'note'");
    await page.getByTestId("cell-editor-ok").click();
    // an update of row 3 set to NULL through the menu
    await menuAt(page, await cellPoint(page, 2, 3), ["Update Cell As", "Null"]);
    // mark id 2 for deletion through the menu
    const second = await cellPoint(page, 1, 1);
    await page.mouse.click(second.x, second.y);
    await menuAt(page, second, ["Delete Row"]);
    const commit = page.getByTestId("commit-button");
    await commit.waitFor();
    let title = "";
    for (let i = 0; i < 100 && title !== "Delete 1 rows of data\nUpdate 2 rows of data"; i++) {
      await page.waitForTimeout(50);
      title = await commit.getAttribute("title");
    }
    assert.equal(title, "Delete 1 rows of data\nUpdate 2 rows of data", await page.getByTestId("commit-sql").count() ? "" : await commit.evaluate(() => document.body.innerText.slice(0, 300)));
    await page.mouse.move(5, 5);
    await page.screenshot({ path: join(output, "table-editing.png") });
    await commit.click();
    await page.getByTestId("commit-card").waitFor({ state: "detached" });
    assert.deepEqual(psql(`SELECT id, coalesce(note, '<null>') FROM ${schema}.child WHERE id <= 3 OR id = 1000 ORDER BY id`),
      ["1|edited 'note'", "3|<null>", "1000|<null>"]);
    assert.deepEqual(problems, []);
  });

  test("opening and refreshing: the page's rows are asked first, then columns, keys and count, each once", async () => {
    const connection = withPg.skip ? TEST_CONNECTION : pgConnection("tv-reads");
    const { page, problems } = await openRecorded(connection, withPg.skip ? "files" : "child");
    await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.canvas.offsetParent !== null));
    const opened = await readsSince(page, 0);
    const before = await page.evaluate(() => window.__sent.length);
    await page.getByTestId("table-refresh").click();
    const refreshed = await readsSince(page, before);
    // The same reads again, no more: page, columns, foreign keys both ways, count.
    assert.deepEqual(refreshed.map((r) => r.args).sort(), opened.map((r) => r.args).sort());
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a committed edit reads the page, columns, keys and count again, once each, the page first", withPg, async () => {
    const { page, problems } = await openRecorded(pgConnection("tv-commit-reads"), "parent");
    await footer(page).getByText("150 rows").waitFor({ timeout: 15_000 });
    const opened = await readsSince(page, 0);
    const cell = await cellPoint(page, 0, 2);
    await page.mouse.dblclick(cell.x, cell.y);
    await page.getByTestId("cell-editor-text").fill("counted");
    await page.getByTestId("cell-editor-ok").click();
    const before = await page.evaluate(() => window.__sent.length);
    await page.getByTestId("commit-button").click();
    await page.getByTestId("commit-card").waitFor({ state: "detached" });
    const committed = await readsSince(page, before);
    assert.deepEqual(committed.map((r) => r.args).sort(), opened.map((r) => r.args).sort());
    assert.deepEqual(psql(`SELECT label FROM ${schema}.parent WHERE a = 1`), ["counted"]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a cell editor opened before the table's columns and keys have come keeps what was typed when they come", async () => {
    const connection = withPg.skip ? TEST_CONNECTION : pgConnection("tv-early-editor");
    const first = await harness.open(connection, tableHash("child"));
    const context = first.page.context();
    await first.page.close();
    // The catalog's answers (columns, keys, count) come 1.5 s after the page's rows.
    const held = { waiting: 0, answered: 0 };
    const catalog = /\/__(?:stub\/invoke|ipc)\/sql_select$/;
    const hold = async (route) => {
      held.waiting++;
      await new Promise((r) => setTimeout(r, 1500));
      await route.fulfill({ response: await route.fetch() });
      held.waiting--;
      held.answered++;
    };
    await context.route(catalog, hold);
    try {
      const { page, problems } = await harness.open(connection, tableHash("child"));
      await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.canvas.offsetParent !== null && g.getQuery().rows.length > 0));
      assert.ok(held.waiting > 0, "the catalog is still on its way");
      const cell = await cellPoint(page, 0, withPg.skip ? 0 : 3);
      await page.mouse.dblclick(cell.x, cell.y);
      await page.getByTestId("cell-editor-text").fill("typed early");
      await until(() => held.waiting === 0 && held.answered > 0, "the catalog's answers", 10_000);
      await page.waitForTimeout(300);
      assert.equal(await page.getByTestId("cell-editor-text").inputValue(), "typed early");
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await context.unroute(catalog, hold);
    }
  });

  test("the row editor's width is one permanent setting: dragged once, every table view opens it at that width", withPg, async () => {
    const { page, problems } = await harness.open(pgConnection("tv-width"), tableHash("parent"));
    await footer(page).getByText("150 rows").waitFor({ timeout: 15_000 });
    await page.getByTestId("table-row-editor").click();
    const pane = page.locator('[data-split-pane="InsertRow"]');
    await page.getByTestId("row-editor").waitFor();
    assert.equal(Math.round((await pane.boundingBox()).width), 250);
    const grip = page.locator('[data-split="InsertRow"] .ws-split-grip');
    const box = await grip.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 - 150, box.y + 100, { steps: 5 });
    await page.mouse.up();
    assert.equal(await page.evaluate(() => localStorage.getItem("SplitView-InsertRow")), "400");
    // Past the maximum the pane stops at 500.
    const again = await grip.boundingBox();
    await page.mouse.move(again.x + again.width / 2, again.y + 100);
    await page.mouse.down();
    await page.mouse.move(again.x + again.width / 2 - 300, again.y + 100, { steps: 10 });
    await page.mouse.up();
    const stored = Number(await page.evaluate(() => localStorage.getItem("SplitView-InsertRow")));
    assert.ok(stored > 400 && stored <= 500, String(stored));
    await page.screenshot({ path: join(output, "table-view-row-editor-width.png") });
    await page.close();

    const other = await harness.open(pgConnection("tv-width-2"), tableHash("child"));
    await footer(other.page).getByText("250 rows").waitFor({ timeout: 15_000 });
    await other.page.getByTestId("table-row-editor").click();
    await other.page.getByTestId("row-editor").waitFor();
    assert.equal(Math.round((await other.page.locator('[data-split-pane="InsertRow"]').boundingBox()).width), stored);
    assert.deepEqual([...problems, ...other.problems], []);
    await other.page.close();
  });

  test("a failing commit keeps the pending edits and shows the error", withPg, async () => {
    const { page } = await harness.open(pgConnection("tv-fail"), tableHash("parent"));
    await applyWhere(page, "a = 5");
    await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.getQuery().rows.length === 1));
    // deleting a parent that a child row still references fails in the server
    const p = await cellPoint(page, 0, 0);
    await page.mouse.click(p.x, p.y);
    await menuAt(page, p, ["Delete Row"]);
    await page.getByTestId("commit-button").click();
    await page.getByText(/violates foreign key constraint/).waitFor({ timeout: 10_000 });
    assert.equal(await page.getByTestId("commit-card").count(), 1, "the pending deletion stays");
    assert.deepEqual(psql(`SELECT count(*) FROM ${schema}.parent WHERE a = 5`), ["1"]);
  });

  test("a read-only connection shows the editing items disabled and the row editor without Insert", withPg, async () => {
    const { page } = await harness.open(pgConnection("tv-readonly", true), tableHash("child"));
    await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.getQuery().rows.length === 100), null, { timeout: 15_000 });
    const p = await cellPoint(page, 0, 3);
    await page.mouse.click(p.x, p.y);
    await menuAt(page, p, null);
    const items = await page.evaluate(() => window.__nativeAnswers.menus.at(-1));
    for (const label of ["Update Cell As", "Edit Row", "Duplicate Row", "Delete Row"]) {
      const item = items.find((x) => x.label === label);
      assert.ok(item, label);
      assert.equal(item.enabled, false, label);
    }
    await page.keyboard.press("Backspace");
    await page.waitForTimeout(200);
    assert.equal(await page.getByTestId("commit-card").count(), 0);
    await page.getByTestId("table-row-editor").click();
    await page.getByTestId("row-editor").waitFor();
    assert.equal(await page.getByTestId("row-apply").count(), 0);
  });
});

const stubOnly = { skip: external ? "needs the stub bridge's controls" : false };
const stub = (path, body) => fetch(harness.base + path, { method: body ? "POST" : "GET", headers: { "Content-Type": "application/json" }, body: body && JSON.stringify(body) })
  .then((r) => (r.headers.get("content-type")?.includes("json") ? r.json() : null));

/**
 * The editor of the bytes cell at row 0, column 1 (holding `bytes`): "Save as
 * file" hands the bytes to the path the save dialog answers (`written` reads
 * them back from there), and the copy button puts PostgreSQL's byte literal on
 * the clipboard, as the grid's own copy does.
 */
async function saveAndCopyBytes(page, bytes, written) {
  await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.getQuery().rows.length > 0), null, { timeout: 15_000 });
  const cell = await cellPoint(page, 0, 1);
  await page.mouse.dblclick(cell.x, cell.y);
  const editor = page.getByTestId("cell-editor");
  await editor.waitFor();
  assert.equal(await editor.getByTestId("cell-editor-text").getAttribute("placeholder"), `${bytes.length} B`);
  const path = join(tmpdir(), `velmorine-cell-${process.pid}.bin`);
  await page.evaluate((path) => { window.__nativeAnswers.savePath = path; }, path);
  await editor.getByTestId("save-as-file").click();
  assert.deepEqual(await written(path), bytes);
  await editor.getByTestId("cell-editor-copy").click();
  const literal = `E'\\\\x${bytes.toString("hex")}'`;
  assert.equal(await until(() => page.evaluate(() => navigator.clipboard.readText().then((t) => t || null)), "the copied text"), literal);
  // A value that is no longer bytes has nothing to save.
  await editor.getByTestId("cell-editor-text").fill("text");
  assert.equal(await editor.getByTestId("save-as-file").count(), 0);
}

describe("bytes cells in the cell editor", () => {
  test("on the stub: the file write carries the cell's bytes", stubOnly, async () => {
    const bytes = Buffer.from([0, 1, 171, 255]);
    await stub("/__stub/answer", { cmd: "sql_query", base64: queryOutput([["id", "int4"], ["raw", "bytea"]], [[1, bytes]]).toString("base64") });
    try {
      const { page, problems } = await harness.open(TEST_CONNECTION, "schema=public&table=files");
      await saveAndCopyBytes(page, bytes, async (path) => {
        const write = await until(async () => (await stub("/__stub/log")).find((c) => c.cmd === "shell:fs_write_file" && c.args.path === path), "the file write");
        return Buffer.from(write.args.base64, "base64");
      });
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await stub("/__stub/reset", {});
    }
  });

  test("on the stub: a filter on a list cell is reported, never thrown out of the menu", stubOnly, async () => {
    await stub("/__stub/answer", { cmd: "sql_query", base64: queryOutput([["id", "int4"], ["tags", "_int4"]], [[1, [1, 2]]]).toString("base64") });
    try {
      const { page, problems } = await harness.open(TEST_CONNECTION, "schema=public&table=lists");
      await page.waitForFunction(() => window.__queryPage.grids.some((g) => g.canvas.offsetParent !== null && g.getQuery().rows.length === 1));
      await menuAt(page, await cellPoint(page, 0, 1), ["Filter", "="]);
      const box = page.getByRole("alertdialog");
      await box.getByText(/Cannot write this value as SQL/).waitFor();
      assert.equal(await page.getByTestId("where-text").first().inputValue(), "");
      assert.deepEqual(problems, []);
      await page.close();
    } finally {
      await stub("/__stub/reset", {});
    }
  });

  test("on PostgreSQL: a bytea cell's bytes reach the file on disk", withPg, async () => {
    const bytes = Buffer.from([0, 39, 92, 171, 255]);
    psql(`CREATE TABLE ${schema}.files (id int PRIMARY KEY, raw bytea); INSERT INTO ${schema}.files VALUES (1, '\\x${bytes.toString("hex")}');`);
    const { page, problems } = await harness.open(pgConnection("tv-bytes"), tableHash("files"));
    try {
      await saveAndCopyBytes(page, bytes, (path) => until(() => existsSync(path) && readFileSync(path), "the written file"));
      assert.deepEqual(problems, []);
    } finally {
      rmSync(join(tmpdir(), `velmorine-cell-${process.pid}.bin`), { force: true });
      await page.close();
    }
  });
});

/** Runs SQL with the mariadb client on the MariaDB peer; answers the rows as tab-joined lines. */
function mariadb(sql) {
  const out = execFileSync("mariadb", ["-h", process.env.VELMORINE_MARIADB_HOST ?? "127.0.0.1", "-P", String(process.env.VELMORINE_MARIADB_PORT),
    "-u", process.env.VELMORINE_MARIADB_USER ?? "velmorine", process.env.VELMORINE_MARIADB_DATABASE ?? "velmorine", "-N", "-B", "-e", sql],
  { encoding: "utf8", env: { ...process.env, MYSQL_PWD: process.env.VELMORINE_MARIADB_PASSWORD ?? "" } });
  return out.split("\n").filter((l) => l !== "");
}

/** Where each of the table toolbar's parts is drawn, and which of them are shown. */
const tableToolbarRects = (page) => page.locator(".table-view-toolbar").evaluate((bar) => Object.fromEntries(
  [...bar.querySelectorAll(":scope > [data-toolbar-item], :scope > .overflow-toolbar-more, [data-testid=where-clear]")]
    .map((el) => [el.dataset.toolbarItem ?? el.dataset.testid ?? "more", JSON.stringify(el.getBoundingClientRect())])));

describe("the table view's toolbar holds still", () => {
  test("on the stub: typing and applying a filter, and refreshing, move none of its buttons, at 900×600 and at 620×600, from the first letter on", stubOnly, async () => {
    const { page, problems } = await harness.open(TEST_CONNECTION, "schema=public&table=files");
    const where = page.getByTestId("where-text");
    const refresh = page.getByTestId("table-refresh");
    for (const width of [900, 620]) {
      await page.setViewportSize({ width, height: 600 });
      // From the first letter on (an empty field keeps no room for Clear and Apply, so that the toolbar's buttons
      // have theirs at every width).
      await where.fill("");
      await where.pressSequentially("i");
      await page.waitForFunction(() => !document.querySelector("[data-testid=table-refresh]")?.disabled);
      await page.waitForTimeout(200);
      const { "where-clear": clearFirst, ...at } = await tableToolbarRects(page);
      if (width === 620) assert.ok("more" in at && JSON.parse(at.more).width > 0, "narrow, some buttons are in the overflow menu");
      const still = async (what) => {
        await page.waitForTimeout(100);
        const now = await tableToolbarRects(page);
        // Clear is there all along, where it first came.
        const { "where-clear": clear, ...rest } = now;
        assert.deepEqual(rest, at, `${width}: ${what}`);
        assert.equal(clear, clearFirst, `${width}: ${what}: Clear stays`);
      };
      // Apply comes when the text differs from the applied filter and goes when they match again.
      for (const [step, act] of [
        ["a filter", () => where.pressSequentially("d > 1")],
        ["applied", () => where.press("Escape").then(() => where.press("Enter"))],
        ["changed again", () => where.pressSequentially(" ")],
        ["cut back to its first letter", () => where.fill("i")],
      ]) {
        await act();
        await still(step);
      }
      // While the rows are fetched Refresh is disabled and spins, as wide as before.
      const hold = async (route) => { await new Promise((r) => setTimeout(r, 800)); await route.fallback(); };
      await page.route(/\/__stub\/invoke\/sql_query$/, hold);
      await refresh.click();
      await page.getByTestId("table-refresh").getByTestId("busy-spinner").waitFor();
      assert.equal(await refresh.isDisabled(), true);
      await page.screenshot({ path: join(output, `table-toolbar-refreshing-${width}.png`), clip: { x: 0, y: 0, width, height: 120 } });
      await still("refreshing");
      await page.unroute(/\/__stub\/invoke\/sql_query$/, hold);
      await page.getByTestId("table-refresh").getByTestId("busy-spinner").waitFor({ state: "detached" });
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("table view on MariaDB", () => {
  test("filter and a cell edit committed, as the mariadb client reads it", withMariaDb, async () => {
    const database = process.env.VELMORINE_MARIADB_DATABASE ?? "velmorine";
    const table = `tv_m_${process.pid}`;
    mariadb(`DROP TABLE IF EXISTS ${table}; CREATE TABLE ${table} (id INT PRIMARY KEY, note VARCHAR(40));
      INSERT INTO ${table} SELECT seq, CONCAT('note ', seq) FROM seq_1_to_120;`);
    try {
      const { page, problems } = await harness.open(mariaDbConnection("tv-mariadb"), `schema=${database}&table=${table}`);
      await footer(page).getByText("120 rows").waitFor({ timeout: 15_000 });
      await footer(page).getByText("1–100 rows").waitFor();
      await applyWhere(page, "id <= 3");
      await footer(page).getByText("3 rows").first().waitFor();
      const cell = await cellPoint(page, 0, 1);
      await page.mouse.dblclick(cell.x, cell.y);
      await page.getByTestId("cell-editor-text").fill("it's \\ edited");
      await page.getByTestId("cell-editor-ok").click();
      await page.getByTestId("commit-button").click();
      await page.getByTestId("commit-card").waitFor({ state: "detached" });
      assert.deepEqual(mariadb(`SELECT id, HEX(note) FROM ${table} WHERE id <= 2 ORDER BY id`),
        [`1\t${Buffer.from("it's \\ edited").toString("hex").toUpperCase()}`, `2\t${Buffer.from("note 2").toString("hex").toUpperCase()}`]);
      assert.deepEqual(problems, []);
    } finally {
      mariadb(`DROP TABLE IF EXISTS ${table}`);
    }
  });
});
