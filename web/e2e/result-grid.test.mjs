// The result grid in Chromium: its test page (e2e/grid-page) is served in
// place of database.html's entry, so the window, the bridge and the command
// table are the real ones of whichever server runs (the stub, or the shell's
// loopback bridge). With the bridge and the PostgreSQL peer (VELMORINE_PG_*),
// the grid shows a real sql_query reply; native menus and the save dialog,
// which a browser tab does not have, are answered by the test.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { buildTestPage } from "./support/test-page.mjs";
import { gridUrl, routeGridPage } from "./grid-page/serve.mjs";
import { consoleError, launchBrowser, newContext, output, servePages, watchedPage, web } from "./support/browser.mjs";
import { external, needs } from "./support/peers.mjs";
import { pgPeerOptions } from "./support/pg-peer.mjs";

let built;
const pg = process.env.VELMORINE_PG_PORT;
const withPeer = needs("the PostgreSQL peer");

export const PG_CONNECTION = {
  cid: "grid-test",
  name: "Grid test",
  config: { type: "PostgreSQL", options: pgPeerOptions() },
};

export const SAMPLE_SQL = `SELECT g AS id, 'name ' || g AS name, (g % 2 = 0) AS even,
  decode(lpad(to_hex(g), 4, '0'), 'hex') AS raw,
  CASE WHEN g % 3 = 0 THEN NULL ELSE 'a,"b"' || chr(10) || g END AS note,
  (1700000000000 + g * 1000)::int8 AS created_ms
FROM generate_series(1, 50) g ORDER BY g`;

/** The sample's rows as the grid holds them. */
const sample = Array.from({ length: 50 }, (_, i) => {
  const g = i + 1;
  return { id: g, name: `name ${g}`, even: g % 2 === 0, raw: [g >> 8, g & 255], note: g % 3 === 0 ? null : `a,"b"\n${g}`, created_ms: 1700000000000n + BigInt(g) * 1000n };
});
const hex = (b) => b.map((x) => x.toString(16).padStart(2, "0")).join("");
const csv = (r) => [r.id, r.name, r.even, `'\\x${hex(r.raw)}'`, r.note === null ? "" : `"${r.note.replaceAll('"', '""')}"`, r.created_ms].join(",");
const HEADER = "id,name,even,raw,note,created_ms";


let server;
let base;
let browser;
let context;
let work;

before(async () => {
  built = await buildTestPage("grid");
  server = await servePages();
  base = server.url;
  mkdirSync(output, { recursive: true });
  work = mkdtempSync(join(tmpdir(), "velmorine-grid-"));
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 960, height: 600 }, { deviceScaleFactor: 2 });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(base).origin });
  await routeGridPage(context, built.dir);
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
  built?.remove();
});

async function openGrid(sql, connection = PG_CONNECTION, extra = "") {
  const { page, problems } = await watchedPage(context, { console: consoleError });
  await page.goto(gridUrl(base, connection, sql, extra));
  await page.waitForFunction(() => window.__gridTest?.state !== "running", null, { timeout: 30_000 });
  const state = await page.evaluate(() => ({ state: window.__gridTest.state, error: window.__gridTest.error }));
  assert.equal(state.state, "shown", state.error);
  return { page, problems };
}

/** Center of a data cell in page coordinates (header 32 px, index column 56 px, data columns from their defaults). */
async function cellPoint(page, row, col) {
  return page.evaluate(([row, col]) => {
    const g = window.__gridTest.grid;
    const rect = g.getCellPosition({ row, col });
    const box = g.canvas.getBoundingClientRect();
    return { x: box.left + rect.x + rect.width / 2, y: box.top + rect.y + rect.height / 2 };
  }, [row, col]);
}

async function click(page, row, col, modifiers = []) {
  const p = await cellPoint(page, row, col);
  for (const key of modifiers) await page.keyboard.down(key);
  await page.mouse.click(p.x, p.y);
  for (const key of modifiers) await page.keyboard.up(key);
}

async function copyWithMenu(page, path) {
  await page.evaluate(async (path) => { window.__nativeAnswers.menu = path; await navigator.clipboard.writeText(""); }, path);
  const p = await cellPoint(page, 1, 1);
  await page.mouse.click(p.x, p.y, { button: "right" });
  let text = "";
  for (let i = 0; i < 100 && !text; i++) {
    await page.waitForTimeout(50);
    text = await page.evaluate(() => navigator.clipboard.readText());
  }
  return text;
}

/** A canvas pixel at CSS coordinates inside the canvas, as [r, g, b]. */
function pixel(page, x, y) {
  return page.evaluate(([x, y]) => {
    const c = window.__gridTest.grid.canvas;
    const d = c.getContext("2d").getImageData(Math.round(x * devicePixelRatio), Math.round(y * devicePixelRatio), 1, 1).data;
    return [d[0], d[1], d[2]];
  }, [x, y]);
}

describe("result grid", () => {
  test("draws at pixel ratio 2: canvas size, background, focused outline, screenshot", async () => {
    const { page, problems } = await openGrid(pg && external ? SAMPLE_SQL : "SELECT 1");
    const size = await page.evaluate(() => {
      const c = window.__gridTest.grid.canvas;
      return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight };
    });
    assert.equal(size.w, size.cssW * 2);
    assert.equal(size.h, size.cssH * 2);
    assert.deepEqual(await pixel(page, size.cssW - 20, size.cssH - 10), [255, 255, 255]);
    await click(page, 0, 0);
    await page.waitForTimeout(100);
    const rect = await page.evaluate(() => window.__gridTest.grid.getCellPosition({ row: 0, col: 0 }));
    // the outline's left edge, half way down the cell: the focus colour #0384EC
    assert.deepEqual(await pixel(page, rect.x + 0.5, rect.y + 16), [3, 132, 236]);
    await page.mouse.move(5, 5);
    await page.screenshot({ path: join(output, "result-grid.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("footer counts, and the real reply's values", withPeer, async () => {
    const { page } = await openGrid(SAMPLE_SQL);
    const footer = await page.getByTestId("grid-footer").innerText();
    assert.match(footer, /50 rows/);
    assert.match(footer, /6 cols/);
    const cells = await page.evaluate(() => {
      const d = window.__gridTest.data;
      return [d.rows.cell(0, 0), d.rows.cell(0, 2), typeof d.rows.cell(0, 5), Array.from(d.rows.cell(1, 3))];
    });
    assert.deepEqual(cells, [1, false, "bigint", [0, 2]]);
    await page.close();
  });

  test("copy rows as Text, CSV, JSON and INSERT SQL reach the clipboard", withPeer, async () => {
    const { page, problems } = await openGrid(SAMPLE_SQL);
    await click(page, 0, 1);
    await click(page, 2, 1, ["Shift"]);
    const rows = sample.slice(0, 3);
    await page.evaluate(() => navigator.clipboard.writeText(""));
    await page.keyboard.press("Control+Shift+C");
    await page.waitForTimeout(200);
    const text = rows.map((r) => [r.id, r.name, r.even, `'\\x${hex(r.raw)}'`, r.note ?? "null", r.created_ms].join("\t")).join("\n");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
    assert.equal(await copyWithMenu(page, ["Copy Rows As", "CSV"]), rows.map(csv).join("\n"));
    assert.equal(await copyWithMenu(page, ["Copy Rows As", "CSV with Header"]), [HEADER, ...rows.map(csv)].join("\n"));
    const json = JSON.parse(await copyWithMenu(page, ["Copy Rows As", "JSON"]));
    assert.deepEqual(json, rows.map((r) => ({ ...r, raw: `[${r.raw.join(",")}]`, created_ms: Number(r.created_ms) })));
    const insert = await copyWithMenu(page, ["Copy Rows As", "INSERT SQL"]);
    assert.equal(insert.split("\n")[0], 'INSERT INTO "" ("id", "name", "even", "raw", "note", "created_ms") VALUES');
    assert.equal(insert.split("\n")[1], "(1, 'name 1', false, '\\x0001', 'a,\"b\"");
    assert.ok(insert.endsWith("1700000003000);"));
    assert.equal(await copyWithMenu(page, ["Copy Cell"]), "name 2");
    const menu = await page.evaluate(() => window.__nativeAnswers.menus.at(-1).map((i) => i.label));
    assert.deepEqual(menu, ["Copy Cell", "Copy Rows As", "Copy Column Values"]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("export writes the whole result to the chosen file", withPeer, async () => {
    const { page } = await openGrid(SAMPLE_SQL);
    for (const [format, check] of [
      ["CSV", (t) => assert.equal(t, [HEADER, ...sample.map(csv)].join("\n"))],
      ["JSON", (t) => assert.equal(JSON.parse(t).length, 50)],
      ["SQL", (t) => { assert.equal(t.split("\n").length, 51 + sample.filter((r) => r.note !== null).length); assert.ok(t.endsWith("1700000050000);")); }],
    ]) {
      const file = join(work, `export.${format.toLowerCase()}`);
      await page.evaluate((file) => { window.__nativeAnswers.savePath = file; }, file);
      await page.getByTestId("grid-export").click();
      await page.getByTestId("grid-export-format").selectOption(format);
      await page.getByTestId("grid-export-run").click();
      await page.getByTestId("grid-export-popover").waitFor({ state: "detached" });
      assert.ok(existsSync(file), `${format} written`);
      check(readFileSync(file, "utf8"));
    }
    const saves = await page.evaluate(() => window.__nativeAnswers.saves);
    assert.deepEqual(saves.map((s) => [s.defaultPath, s.filters[0].name, s.filters[0].extensions[0]]),
      [["unknow.unknow.csv", "CSV", "csv"], ["unknow.unknow.json", "JSON", "json"], ["unknow.unknow.sql", "SQL", "sql"]]);
    await page.close();
  });

  test("a transform rule made in the settings window turns milliseconds into dates in an open grid", async () => {
    // With the peer: the sample's created_ms; with the stub: its one-row reply, the int4 column id holding 7.
    const peer = Boolean(pg && external);
    const [sql, column, date] = peer ? [SAMPLE_SQL, "_ms$", "2023-11-14 22:13"] : ["SELECT 1", "^id$", "1970-01-01 00:00"];
    const { page, problems } = await openGrid(sql, PG_CONNECTION, "&table=orders");
    const settings = await context.newPage();
    await settings.goto(`${base}/settings.html?tab=table`);
    const rules = settings.getByTestId("transform-rules");
    await rules.waitFor();
    while (await settings.getByTestId("transform-rule").count()) await settings.getByTestId("transform-rule").first().getByRole("button", { name: "Delete" }).click();
    await settings.getByTestId("transform-add").click();
    await settings.getByLabel("Table 1").fill("^orders$");
    await settings.getByLabel("Column 1").fill(column);
    await settings.getByLabel("Transform 1").selectOption("MS_TO_UTC");
    await page.waitForFunction((d) => window.__gridTest.texts.some((t) => t.startsWith(d)), date, { timeout: 10_000 });
    // A rule for another table leaves this grid's numbers alone.
    await settings.getByLabel("Table 1").fill("^invoices$");
    await page.waitForFunction((d) => !window.__gridTest.texts.some((t) => t.startsWith(d)), date, { timeout: 10_000 });
    await settings.getByRole("button", { name: "Delete" }).click();
    await settings.getByTestId("transform-add").waitFor();
    // The emptied list is written a second after the last edit; later tests start from no rules.
    await page.waitForFunction(async () => (await window.__VELMORINE_IPC__.invoke("get_storage", { cid: "", key: "column-transform" })) === "[]",
      null, { timeout: 10_000, polling: 200 });
    await settings.close();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a transform rule turns a millisecond column into dates", withPeer, async () => {
    const forget = () => page.evaluate(() => window.__VELMORINE_IPC__.invoke("delete_storage", { cid: "", key: "column-transform" }));
    const { page } = await openGrid(SAMPLE_SQL);
    await forget();
    await page.evaluate(() => window.__VELMORINE_IPC__.emit("refresh-transform-rules", null));
    await page.waitForTimeout(300);
    const drawn = () => page.evaluate(() => window.__gridTest.texts.slice());
    assert.ok((await drawn()).includes("1,700,000,001,000")); // the language's number format
    await page.evaluate(async () => {
      const ipc = window.__VELMORINE_IPC__;
      await ipc.invoke("set_storage", { cid: "", key: "column-transform", value: JSON.stringify([{ table: "", column: "_ms$", type: "MS_TO_UTC" }]) });
      ipc.emit("refresh-transform-rules", null);
    });
    // The date is cut to the 140-pixel column: its start is drawn, the plain number no longer.
    await page.waitForFunction(() => window.__gridTest.texts.some((t) => t.startsWith("2023-11-14 22:13")), null, { timeout: 10_000 });
    assert.ok(!(await drawn()).includes("1,700,000,001,000"));
    // Widened to its content, the cell shows the whole date text.
    await click(page, 0, 5);
    await page.keyboard.press("Control+e");
    await page.waitForFunction(() => window.__gridTest.texts.includes("2023-11-14 22:13:21.000Z ms=1700000001000"), null, { timeout: 10_000 });
    await forget();
    await page.close();
  });

  test("a million rows: the end of the scroll area is the last row, by the browser's scrolling, the thumb and the keys; the wheel moves by its own distance", withPeer, async () => {
    const { page, problems } = await openGrid("SELECT g AS n FROM generate_series(1, 1000000) g");
    const frame = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const lastRowDrawn = () => page.evaluate(() => window.__gridTest.texts.includes("1000000"));
    const scroller = page.locator(".result-grid-scroller");
    // The sizer stays within what browsers lay out (Chromium caps an element near 33.5 million pixels).
    const height = await scroller.evaluate((c) => c.scrollHeight);
    assert.ok(height <= 8_000_000, `scroll height ${height}`);
    // the browser's own scrolling to the end
    await scroller.evaluate((c) => { c.scrollTop = c.scrollHeight; });
    await frame();
    await page.waitForFunction(() => window.__gridTest.texts.includes("1000000"), null, { timeout: 5_000 });
    const last = await page.evaluate(() => window.__gridTest.grid.getCellPosition({ row: 999_999, col: 0 }));
    const view = await scroller.evaluate((c) => c.clientHeight);
    // the last row ends the reserve of 120 pixels above the view's bottom
    assert.equal(Math.round(last.y + last.height), view - 120);
    // the wheel moves by its distance in content pixels, not by the mapped sizer's
    const box = await scroller.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.evaluate(() => { window.__wheel = 0; addEventListener("wheel", (e) => { window.__wheel += e.deltaY; }, { capture: true }); });
    await page.mouse.wheel(0, -96);
    await page.waitForFunction(() => window.__wheel !== 0);
    await page.waitForFunction((y) => Math.abs(window.__gridTest.grid.getCellPosition({ row: 999_999, col: 0 }).y - y + window.__wheel) < 0.5, last.y, { timeout: 5_000 });
    // back to the top, then the thumb dragged to the bottom
    await scroller.evaluate((c) => { c.scrollTop = 0; });
    await frame();
    assert.equal(await lastRowDrawn(), false);
    await page.mouse.move(box.x + box.width - 6, box.y + 40);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 6, box.y + box.height + 200, { steps: 5 });
    await page.mouse.up();
    await frame();
    await page.waitForFunction(() => window.__gridTest.texts.includes("1000000"), null, { timeout: 5_000 });
    // Ctrl+Up and Ctrl+Down: the first and the last row, drawn
    await page.evaluate(() => window.__gridTest.grid.focus());
    await page.keyboard.press("Control+ArrowUp");
    await frame();
    assert.equal(await lastRowDrawn(), false);
    await page.keyboard.press("Control+ArrowDown");
    await frame();
    await page.waitForFunction(() => window.__gridTest.texts.includes("1000000"), null, { timeout: 5_000 });
    await page.screenshot({ path: join(output, "result-grid-million-end.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  // Pane heights of the page: 188 leaves the grid 124 pixels, as the query
  // tab's default result pane does (less than the 120-pixel reserve and a row).
  const PANES = [188, 460, 260, 150];
  for (const rows of [1_000_000, 2_000]) {
    test(`${rows} rows: Ctrl+End puts the last row at the bottom edge of the pane, and it stays there as the pane changes size`, async () => {
      const { page, problems } = await openGrid("", PG_CONNECTION, `&rows=${rows}`);
      const frame = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const setPane = async (height) => {
        await page.getByTestId("grid-page").evaluate((el, h) => { el.style.height = `${h}px`; el.style.flex = "none"; }, height);
        await frame();
        await frame();
      };
      const lastRow = () => page.evaluate((n) => {
        const g = window.__gridTest.grid;
        const r = g.getCellPosition({ row: n - 1, col: 0 });
        return { bottom: r.y + r.height, view: document.querySelector(".result-grid-scroller").clientHeight, drawn: window.__gridTest.texts.includes(String(n)) };
      }, rows);
      await setPane(PANES[0]);
      await page.evaluate(() => window.__gridTest.grid.focus());
      await page.keyboard.press("Control+End");
      for (const height of PANES) {
        await setPane(height);
        const at = await lastRow();
        assert.equal(Math.round(at.bottom), at.view, `pane ${height}: the last row ends at the view's bottom edge`);
        assert.ok(at.drawn, `pane ${height}: the last row's number is drawn`);
      }
      // The "#" column fits the largest row number: 8 pixels each side of it.
      const fit = await page.evaluate((n) => {
        const ctx = document.createElement("canvas").getContext("2d");
        ctx.font = '12px "JetBrains Mono"';
        const header = document.querySelector('.result-grid-head-cell[data-column="#"]');
        return { need: ctx.measureText(String(n)).width + 16, width: header.getBoundingClientRect().width };
      }, rows);
      assert.ok(fit.width >= fit.need, `"#" is ${fit.width} wide, ${rows} needs ${fit.need}`);
      if (rows === 1_000_000) await page.screenshot({ path: join(output, "result-grid-million-ctrl-end.png") });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
