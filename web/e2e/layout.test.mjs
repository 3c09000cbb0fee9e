// Every label on one line and every input wide enough to use, at each window's
// default size and maximized, in English, German and Chinese. The pages are the
// built ones: on the stub bridge every page kind; on the real bridge with the
// PostgreSQL peer a database window with a table open, whose toolbar keeps one
// row and moves what does not fit into its own overflow menu.
import assert from "node:assert/strict";
import { execFile, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { TEST_CONNECTION } from "./server.mjs";
import { launchBrowser, newContext as windowContext, output, servePages, web } from "./support/browser.mjs";
import { external, needs } from "./support/peers.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { pgPeerOptions, psql } from "./support/pg-peer.mjs";
import { OVERLAY_PLAN, WINDOW_SIZES } from "./grid-page/overlay-steps.mjs";
import { routeTable, startTableServer, TABLE_CONNECTION } from "./grid-page/table-stub.mjs";

const LANGUAGES = ["en", "de", "zh-CN"];
const MAXIMIZED = { width: 1600, height: 1000 };
/** The narrowest a text input may be drawn and still show what is typed. */
const INPUT_MIN = 80;
const withConnection = (c) => `connection=${encodeURIComponent(JSON.stringify(c))}`;
// The windows' default sizes, as the application opens them.
const WINDOWS = [
  { path: "/connections.html", size: { width: 660, height: 440 } },
  // A connection's form beside the list.
  { path: "/connections.html", size: { width: 660, height: 440 }, then: (page) => page.getByText("Local Postgres", { exact: true }).first().click(), name: "connections-form" },
  ...["general", "editor", "table", "providers", "agents", "keyboard-shortcuts"].map((tab) => ({ path: `/settings.html?tab=${tab}`, size: { width: 720, height: 460 } })),
  { path: `/backup.html?${withConnection(TEST_CONNECTION)}`, size: { width: 560, height: 640 } },
  { path: `/database.html?${withConnection(TEST_CONNECTION)}`, size: { width: 900, height: 600 } },
];
const onStub = { skip: external ? "walks the stub bridge's pages" : false };
const withPg = needs("the PostgreSQL peer");

let server;
let browser;

before(async () => {
  mkdirSync(output, { recursive: true });
  server = await servePages();
  browser = await launchBrowser({ unhinted: true });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** The visible buttons whose label breaks over lines or is cut, and the visible text inputs narrower than the minimum. */
function problemsOf(page, inputMin) {
  return page.evaluate((inputMin) => {
    const shown = (el) => el.offsetParent !== null && el.getClientRects().length > 0 && !el.closest(".monaco-editor");
    const name = (el) => `${el.tagName.toLowerCase()}${el.dataset.testid ? `[${el.dataset.testid}]` : ""} "${(el.textContent || el.getAttribute("aria-label") || el.placeholder || "").trim().slice(0, 30)}"`;
    const found = [];
    for (const b of document.querySelectorAll("button")) {
      if (!shown(b) || b.textContent.trim() === "") continue;
      // A label breaks when one of its texts runs over more than one line
      // (a button may set its parts one under another on purpose).
      const walker = document.createTreeWalker(b, NodeFilter.SHOW_TEXT);
      let lines = 1;
      while (walker.nextNode()) {
        if (walker.currentNode.nodeValue.trim() === "") continue;
        const range = document.createRange();
        range.selectNodeContents(walker.currentNode);
        lines = Math.max(lines, new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size);
      }
      if (lines > 1) found.push(`${name(b)} breaks over ${lines} lines`);
      else if (b.scrollWidth > b.clientWidth + 1) found.push(`${name(b)} is cut (${b.scrollWidth} > ${b.clientWidth})`);
    }
    for (const i of document.querySelectorAll("input:not([type]), input[type=text], input[type=search], input[type=password], input[type=number], input[type=url]")) {
      if (!shown(i)) continue;
      const width = i.getBoundingClientRect().width;
      if (width < inputMin) found.push(`${name(i)} is ${Math.round(width)} px wide`);
    }
    return found;
  }, inputMin);
}

async function newContext(language, size, options = {}) {
  const context = await windowContext(browser, size, options);
  await context.addInitScript((l) => localStorage.setItem("language", l), language);
  await answerNativeShell(context);
  return context;
}

describe("labels and inputs at the default window sizes", () => {
  for (const language of LANGUAGES) {
    test(`every window in ${language}, at its default size and maximized: no label breaks, no input is squeezed`, onStub, async () => {
      const found = [];
      for (const { path, size, then, name } of WINDOWS) {
        for (const [label, viewport] of [["default", size], ["maximized", MAXIMIZED]]) {
          const context = await newContext(language, viewport);
          const page = await context.newPage();
          await page.goto(server.url + path);
          await page.getByTestId("window-title").waitFor();
          await page.waitForLoadState("networkidle");
          if (then) { await then(page); await page.waitForTimeout(300); }
          const shot = name ?? `${path.slice(1).split(/[.?]/)[0]}${path.includes("tab=") ? "-" + path.split("tab=")[1] : ""}`;
          if (label === "default") await page.screenshot({ path: join(output, `layout-${language}-${shot}.png`) });
          found.push(...(await problemsOf(page, INPUT_MIN)).map((p) => `${shot} ${label}: ${p}`));
          await context.close();
        }
      }
      assert.deepEqual(found, []);
    });
  }
});

const suffix = `${process.pid}_${Date.now() % 100000}`;
const schema = `layout_${suffix}`;
const pgRecord = (cid) => ({
  cid, name: `Layout ${cid}`,
  config: { type: "PostgreSQL", options: pgPeerOptions() },
});

describe("the table view's toolbar in a database window", () => {
  before(() => {
    if (withPg.skip) return;
    psql(`CREATE SCHEMA ${schema}; CREATE TABLE ${schema}.orders (id int PRIMARY KEY, note text); INSERT INTO ${schema}.orders VALUES (1, 'a'), (2, 'b');`);
  });
  after(() => { if (!withPg.skip) psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE;`); });

  for (const language of LANGUAGES) {
    test(`in ${language}: one row at 900×600 with the WHERE field usable and the rest in the overflow menu; all of it shown at 1600×1000`, withPg, async () => {
      for (const viewport of [{ width: 900, height: 600 }, MAXIMIZED]) {
        const context = await newContext(language, viewport);
        const page = await context.newPage();
        await page.goto(`${external}/database.html?${withConnection(pgRecord(`layout-${language}-${viewport.width}-${suffix}`))}`);
        await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
        await page.locator(".ws-schema-picker select").selectOption(schema);
        await page.locator("[data-table=orders]").click();
        const panel = page.locator(".ws-tab-panel:not([hidden])");
        const toolbar = panel.locator(".table-view-toolbar");
        await panel.getByTestId("grid-footer").waitFor({ timeout: 20_000 });
        await panel.getByTestId("where-text").fill("id > 0 AND note IS NOT NULL");
        await page.waitForTimeout(100);
        const bar = await toolbar.boundingBox();
        const where = await panel.getByTestId("where-text").boundingBox();
        assert.ok(where.width >= 96, `the WHERE field keeps its width: ${where.width}`);
        const tops = await toolbar.locator(":scope > *:visible").evaluateAll((els) => els.map((e) => Math.round(e.getBoundingClientRect().top + e.getBoundingClientRect().height / 2)));
        assert.equal(new Set(tops).size, 1, `the toolbar keeps one row: ${tops}`);
        for (const item of await toolbar.locator(":scope > *:visible").all()) {
          const box = await item.boundingBox();
          assert.ok(box.x + box.width <= bar.x + bar.width + 0.5, `an item lies inside the toolbar: ${JSON.stringify(box)}`);
        }
        const more = toolbar.getByTestId("toolbar-more");
        if (viewport.width === MAXIMIZED.width) assert.equal(await more.isVisible(), false, "maximized, every button is in the toolbar");
        else if (await more.isVisible()) {
          await more.click();
          await toolbar.getByTestId("toolbar-more-menu").waitFor();
          await page.screenshot({ path: join(output, `layout-${language}-table-toolbar-more.png`) });
          await page.keyboard.press("Escape");
          await toolbar.getByTestId("toolbar-more-menu").waitFor({ state: "detached" });
        }
        await page.screenshot({ path: join(output, `layout-${language}-table-${viewport.width}.png`) });
        assert.deepEqual(await problemsOf(page, INPUT_MIN), []);
        await context.close();
      }
    });
  }
});

// A short result leaves the grid's container nothing to scroll in a wide
// window; every control over it must still be drawn on top of the grid's
// canvas and take the pointer, at every size from the window's minimum up.
describe("the controls over a short result's grid", () => {
  const url = (base) => `${base}/database.html?${withConnection(TABLE_CONNECTION)}`;

  test("in Chromium, at each window size: each control is the element at its centre, and hiding it changes what is shown", onStub, async () => {
    const found = [];
    for (const size of WINDOW_SIZES) {
      // The steps are scripts (WebKitGTK takes nothing else), which the pages' policy would refuse to evaluate.
      const context = await newContext("en", size, { bypassCSP: true });
      await routeTable(context, 11);
      const page = await context.newPage();
      await page.goto(url(server.url));
      await page.waitForFunction(OVERLAY_PLAN.ready);
      for (const step of OVERLAY_PLAN.steps) {
        await page.evaluate(step.js);
        const control = page.locator(step.probe).first();
        await control.waitFor();
        await page.waitForTimeout(100);
        const hit = await control.evaluate((e) => {
          const r = e.getBoundingClientRect();
          const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
          return Boolean(at && e.contains(at));
        });
        const clip = await control.boundingBox();
        const shown = await page.screenshot({ clip });
        await control.evaluate((e) => { e.style.visibility = "hidden"; });
        const hidden = await page.screenshot({ clip });
        await control.evaluate((e) => { e.style.visibility = ""; });
        if (!hit) found.push(`${size.width}×${size.height} ${step.name}: another element lies over its centre`);
        if (shown.equals(hidden)) found.push(`${size.width}×${size.height} ${step.name}: not drawn`);
      }
      if (size.width === 1600) await page.screenshot({ path: join(output, "layout-table-commit-bar-1600.png") });
      await context.close();
    }
    assert.deepEqual(found, []);
  });

  // WebKitGTK under Xvfb, composited as in the desktop window: there a control
  // can be laid out (and take clicks) while another layer is painted over it.
  const webkit = ["/usr/bin/python3", "/usr/bin/xvfb-run"].every((p) => existsSync(p))
    && spawnSync("/usr/bin/python3", ["-c", "import gi; gi.require_version('WebKit2', '4.1'); from gi.repository import WebKit2"]).status === 0;
  test("in WebKitGTK, at each window size: each control is painted where it is laid out", { skip: external ? "walks the stub bridge's pages" : webkit ? false : "needs python3-gi with WebKit2 4.1 and xvfb-run" }, async () => {
    const table = await startTableServer({ root: join(web, "dist") + "/", rows: 11 });
    const work = mkdtempSync(join(tmpdir(), "velmorine-webkit-overlays-"));
    try {
      writeFileSync(join(work, "plan.json"), JSON.stringify(OVERLAY_PLAN));
      const found = [];
      for (const { width, height } of WINDOW_SIZES) {
        const shots = join(output, `webkit-overlays-${width}x${height}`);
        mkdirSync(shots, { recursive: true });
        const { stdout } = await promisify(execFile)("/usr/bin/xvfb-run", ["-a", "-s", "-screen 0 2600x1500x24", "/usr/bin/python3",
          join(web, "e2e/grid-page/webkit-overlays.py"), url(table.url), String(width), String(height), join(work, "plan.json"), shots], { timeout: 120_000 });
        const line = stdout.split("\n").find((l) => l.startsWith("RESULT "));
        assert.ok(line && line !== "RESULT timeout", `${width}×${height}: ${stdout.slice(-300)}`);
        for (const r of JSON.parse(line.slice("RESULT ".length))) {
          if (!r.found) found.push(`${width}×${height} ${r.name}: not shown`);
          else if (!r.hit) found.push(`${width}×${height} ${r.name}: another element lies over its centre`);
          // Hiding a drawn control changes a good part of its box; one painted under another layer changes nothing.
          else if (r.changed < 0.02) found.push(`${width}×${height} ${r.name}: not painted (${r.changed} of its box changes when it is hidden)`);
        }
      }
      assert.deepEqual(found, []);
    } finally {
      rmSync(work, { recursive: true, force: true });
      await table.close();
    }
  });
});
