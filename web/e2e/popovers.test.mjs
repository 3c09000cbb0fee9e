// Popovers close as menus do: on Escape and on a press outside them, while a
// press inside leaves them open. In Chromium through the real loopback bridge,
// on a PostgreSQL table (the export popover, the toolbar's popovers, the
// commit bar's statement, the query history) and the Redis console's help; on
// the stub shell, the settings page's New Provider menu and font suggestions
// and the chat panel's Agent and Model menus, each also inside the window and
// off its own button at the default size and in a short window.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { TEST_CONNECTION } from "./server.mjs";
import { launchBrowser, newContext, servePages } from "./support/browser.mjs";
import { external, needs } from "./support/peers.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { pgPeerOptions, psql } from "./support/pg-peer.mjs";

const withPg = needs("the PostgreSQL peer");
const withRedis = needs("the Redis peer");
const suffix = `${process.pid}_${Date.now() % 100000}`;
const schema = `pop_${suffix}`;
const connection = (type, options) => ({ cid: `pop-${type}-${suffix}`, name: `Popovers ${type}`, config: { type, options } });
const pg = () => connection("PostgreSQL", pgPeerOptions());
const redis = () => connection("Redis", {
  host: process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_REDIS_PORT ?? 6379), username: process.env.VELMORINE_REDIS_USER ?? null,
  password: process.env.VELMORINE_REDIS_PASSWORD ?? null, readonly: false, tls: { enabled: false, insecure: false, config: { cert: null, key: null, ca: null } }, proxy: null,
});

let browser;
let context;
before(async () => {
  if (!external) return;
  if (!withPg.skip) psql(`CREATE SCHEMA ${schema}; CREATE TABLE ${schema}.items (id int PRIMARY KEY, note text); INSERT INTO ${schema}.items VALUES (1, 'a'), (2, 'b');`);
  browser = await launchBrowser();
  context = await newContext(browser, { width: 1200, height: 760 });
  await answerNativeShell(context);
});
after(async () => {
  await browser?.close();
  if (external && !withPg.skip) psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE;`);
});

/** Opens the popover with `open`, checks a press inside keeps it, then that Escape and a press outside each close it. */
async function closesLikeAMenu(page, name, open, popover, inside = popover) {
  await open();
  await popover.waitFor();
  await inside.click({ position: { x: 4, y: 4 } });
  assert.equal(await popover.isVisible(), true, `${name}: a press inside keeps it open`);
  await page.keyboard.press("Escape");
  await popover.waitFor({ state: "detached" });
  await open();
  await popover.waitFor();
  await page.mouse.click(600, 400);
  await popover.waitFor({ state: "detached" });
}

/** Checks that a shown popover lies inside a window of `size` and off the button that opened it. */
async function placedWell(name, popover, button, size) {
  const box = await popover.boundingBox();
  assert.ok(box && box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width && box.y + box.height <= size.height,
    `${name}: ${JSON.stringify(box)} inside ${size.width}x${size.height}`);
  const opener = await button.boundingBox();
  assert.ok(!opener || box.y >= opener.y + opener.height - 0.5 || box.y + box.height <= opener.y + 0.5
    || box.x >= opener.x + opener.width - 0.5 || box.x + box.width <= opener.x + 0.5, `${name}: ${JSON.stringify(box)} leaves its button ${JSON.stringify(opener)} free`);
}

/** The peer's table `items` opened in a database window; answers its tab's panel. */
async function openItems(page) {
  await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(pg()))}`);
  await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
  await page.locator(".ws-schema-picker select").selectOption(schema);
  await page.locator("[data-table=items]").click();
  const panel = page.locator(".ws-tab-panel:not([hidden])");
  await panel.getByTestId("grid-footer").getByText("2 rows").first().waitFor({ timeout: 20_000 });
  return panel;
}

describe("popovers", () => {
  test("on a table: export, sort, columns, View SQL, the pager and the commit bar's statement close on Escape and outside", withPg, async () => {
    const page = await context.newPage();
    const panel = await openItems(page);
    const click = (id) => () => panel.getByTestId(id).click();
    await closesLikeAMenu(page, "export", click("grid-export"), panel.getByTestId("grid-export-popover"));
    await closesLikeAMenu(page, "sort", click("table-sort"), panel.locator(".table-popover"));
    await closesLikeAMenu(page, "columns", click("table-columns"), panel.locator(".table-popover"));
    await closesLikeAMenu(page, "View SQL", click("table-view-sql"), panel.getByTestId("table-sql"));
    // The page's statement is shown coloured, as in the editor.
    await click("table-view-sql")();
    await panel.getByTestId("table-sql").locator("[data-testid=sql-highlight] span").first().waitFor();
    await page.keyboard.press("Escape");
    await closesLikeAMenu(page, "pager", click("pager-range"), panel.locator(".table-pager-popover"));
    // A pending delete brings the commit bar; its statement closes the same way.
    await panel.locator(".result-grid-scroller").click({ position: { x: 20, y: 16 } });
    await page.keyboard.press("Backspace");
    await panel.getByTestId("commit-card").waitFor();
    await closesLikeAMenu(page, "commit statement", click("commit-view-sql"), panel.getByTestId("commit-sql"));
    await page.close();
  });

  // At the window's default size the toolbar's right end sits near the window's edge: each popover is moved or
  // narrowed to stay inside it, and the sidebar's Database menu closes like the others. In a short window a
  // popover taller than the room below its button goes above it or is cut to the roomier side, never over it.
  for (const size of [{ width: 900, height: 600 }, { width: 900, height: 260 }]) {
    test(`at ${size.width}x${size.height} every popover of a table and the sidebar lies inside the window, off its button, and closes on Escape and outside`, withPg, async () => {
      // The table is opened at the default size, then the window is made the size under test (a short one hides the tree).
      const small = await newContext(browser, { width: 900, height: 600 });
      await answerNativeShell(small);
      const page = await small.newPage();
      const panel = await openItems(page);
      await page.setViewportSize(size);
      // (each press outside lands where that popover cannot reach: the sidebar's foot, or the grid's rows)
      const sidebarFoot = [20, size.height - 10];
      // A toolbar button without room at this size sits in the toolbar's "⋯" menu: a person opens that first.
      const press = (id) => async () => {
        if (!(await panel.getByTestId(id).isVisible())) await panel.getByTestId("toolbar-more").click();
        await panel.getByTestId(id).click();
      };
      const database = page.locator(".ws-sidebar-header").getByRole("button", { name: "Database" });
      const cases = [
        ["more", () => panel.getByTestId("toolbar-more").click(), panel.getByTestId("toolbar-more-menu"), sidebarFoot, panel.getByTestId("toolbar-more")],
        ["export", press("grid-export"), panel.getByTestId("grid-export-popover"), sidebarFoot, panel.getByTestId("grid-export")],
        ["sort", press("table-sort"), panel.locator(".table-popover"), sidebarFoot, panel.getByTestId("table-sort")],
        ["columns", press("table-columns"), panel.locator(".table-popover"), sidebarFoot, panel.getByTestId("table-columns")],
        ["View SQL", press("table-view-sql"), panel.getByTestId("table-sql"), sidebarFoot, panel.getByTestId("table-view-sql")],
        ["pager", press("pager-range"), panel.locator(".table-pager-popover"), sidebarFoot, panel.getByTestId("pager-range")],
        ["Database", () => database.click(), page.getByTestId("database-menu"), [600, Math.min(400, size.height - 20)], database],
      ];
      for (const [name, open, popover, outside, button] of cases) {
        await open();
        await popover.waitFor();
        await page.waitForTimeout(300); // the formatted statement arrives after the popover opens
        await placedWell(name, popover, button, size);
        await page.keyboard.press("Escape");
        await popover.waitFor({ state: "detached" });
        await open();
        await popover.waitFor();
        await page.mouse.click(...outside);
        await popover.waitFor({ state: "detached" });
      }
      await page.close();
      await small.close();
    });
  }

  test("the Redis console's help closes on Escape and outside", withRedis, async () => {
    const page = await context.newPage();
    await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(redis()))}`);
    await page.getByTestId("namespace-name").waitFor({ timeout: 20_000 });
    await page.evaluate(() => { window.__menuAnswer = ["Console"]; });
    await page.getByRole("button", { name: "Menu" }).click();
    await page.getByTestId("kv-console").waitFor();
    const help = page.getByRole("dialog", { name: "Help" });
    await closesLikeAMenu(page, "console help", () => page.getByRole("button", { name: "Help", exact: true }).click(), help);
    await page.close();
  });
});

const onStub = { skip: external ? "the stub shell's pages" : false };

describe("popovers on the stub shell", () => {
  let server;
  let stubBrowser;
  before(async () => {
    if (external) return;
    server = await servePages();
    stubBrowser = await launchBrowser();
  });
  after(async () => {
    await stubBrowser?.close();
    await server?.close();
  });

  const database = `/database.html?connection=${encodeURIComponent(JSON.stringify(TEST_CONNECTION))}`;
  const openChat = async (page) => {
    await page.getByTestId("window-title").waitFor();
    // Whether the panel is open is the workspace's (its code may still be coming when the page shows).
    if ((await page.locator("main[data-chat-panel]").getAttribute("data-chat-panel")) !== "open") await page.keyboard.press("Control+Shift+I");
    await page.getByTestId("chat-input").waitFor({ timeout: 20_000 });
  };
  // Each: the page, how it is made ready, the button that opens the popover, the popover, where a press lands outside.
  const cases = [
    ["New Provider", "/settings.html?tab=providers", async () => undefined, (page) => page.getByTestId("new-provider"), (page) => page.locator("[data-testid=new-provider] + [role=menu]")],
    ["font suggestions", "/settings.html?tab=editor", async () => undefined, (page) => page.getByRole("button", { name: "Show suggestions" }), (page) => page.getByRole("listbox", { name: "Show suggestions" })],
    ["chat Agent", database, openChat, (page) => page.getByTestId("chat-agent"), (page) => page.locator("[data-testid=chat-agent] + [role=menu]")],
    ["chat Model", database, openChat, (page) => page.getByTestId("chat-model"), (page) => page.locator("[data-testid=chat-model] + [role=menu]")],
  ];
  // The default size of a database window, and a window too short for a long list below or above its button.
  const sizes = [{ width: 900, height: 600 }, { width: 900, height: 260 }];

  for (const size of sizes) {
    for (const [name, path, ready, button, popover] of cases) {
      test(`at ${size.width}x${size.height} ${name} closes on Escape and outside, lies inside the window and leaves its button free`, onStub, async () => {
        const context = await newContext(stubBrowser, size);
        const page = await context.newPage();
        await page.goto(`${server.url.replace(/\/$/, "")}${path}`);
        await ready(page);
        const open = () => button(page).click();
        const menu = popover(page);
        const gone = () => menu.waitFor({ state: "detached", timeout: 5_000 });
        await open();
        await menu.waitFor();
        await page.keyboard.press("Escape");
        await gone();
        await open();
        await menu.waitFor();
        await page.waitForTimeout(100); // placed after its size is known
        await placedWell(name, menu, button(page), size);
        // A press on the window's corner, away from every button and list.
        await page.mouse.click(size.width - 2, size.height - 2);
        await gone();
        await context.close();
      });
    }
  }
});
