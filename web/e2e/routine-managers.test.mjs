// The function, trigger and extension managers in the database window, in
// Chromium through the real loopback bridge and the PostgreSQL peer: each is
// opened from the schema section's menu; the lists show what psql made, with
// their definitions, search and the empty texts; an extension is installed
// into the default schema and into a chosen one, then disabled (psql sees each
// step); a read-only connection's cards have no menu.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, output, watchedPage } from "./support/browser.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { external, needs } from "./support/peers.mjs";
import { peerDatabase, pgPeerOptions, psql as psqlIn } from "./support/pg-peer.mjs";

const withPeer = needs("the PostgreSQL peer");

const suffix = `${process.pid}_${Date.now() % 100000}`;
const schema = `rm_${suffix}`;
const extSchema = `rm_ext_${suffix}`;
// Its own database: an extension belongs to one database, and other tests share the default one.
const database = `rm_db_${suffix}`;

const connection = (readonly = false) => ({
  cid: `rm-${readonly ? "ro" : "rw"}-${suffix}`, name: `Managers ${readonly ? "read-only" : "peer"}`,
  config: { type: "PostgreSQL", options: pgPeerOptions({ database, readonly }) },
});

const psql = (sql, db = database) => psqlIn(sql, db);

let browser;
let context;

before(async () => {
  if (withPeer.skip) return;
  psql(`CREATE DATABASE ${database}`, peerDatabase);
  psql(`CREATE SCHEMA ${schema}; CREATE SCHEMA ${extSchema}; CREATE TABLE ${schema}.orders (id int, total numeric);
    CREATE FUNCTION ${schema}.add_tax(amount numeric, rate numeric DEFAULT 0.2) RETURNS numeric LANGUAGE sql AS 'SELECT amount * (1 + rate)';
    CREATE FUNCTION ${schema}.stamp() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN NEW.total := coalesce(NEW.total, 0); RETURN NEW; END';
    CREATE TRIGGER orders_stamp BEFORE INSERT ON ${schema}.orders FOR EACH ROW EXECUTE FUNCTION ${schema}.stamp();`);
  mkdirSync(output, { recursive: true });
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 1200, height: 760 });
  await answerNativeShell(context);
});

after(async () => {
  await browser?.close();
  if (!withPeer.skip) psql(`DROP DATABASE IF EXISTS ${database} WITH (FORCE)`, peerDatabase);
});

async function openWorkspace(record) {
  const { page, problems } = await watchedPage(context);
  await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await page.getByTestId("schema-name").filter({ hasText: "public" }).waitFor({ timeout: 20_000 });
  return { page, problems };
}

/** Picks `entry` in the schema section's menu and waits for the manager's view. */
async function openManager(page, entry, testId) {
  await page.evaluate((e) => { window.__menuAnswer = [e]; }, entry);
  await page.locator(".ws-schema-section button[aria-label=Menu]").click();
  const view = page.getByTestId(testId);
  await view.waitFor({ timeout: 20_000 });
  const menu = await page.evaluate(() => window.__menus.at(-1).map((i) => i.label));
  assert.ok(menu.includes("Function Manager") && menu.includes("Trigger Manager") && menu.includes("Extension Manager"), menu.join(", "));
  return view;
}

async function searchFor(view, text) {
  await view.getByTestId("manager-search").fill(text);
}

describe("function, trigger and extension managers on the PostgreSQL peer", () => {
  test("the function manager lists a schema's functions with their definitions; search narrows, no match says so", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection());
    const view = await openManager(page, "Function Manager", "function-manager");
    assert.match(await page.locator(".ws-tab.active, .ws-tab[aria-selected=true]").first().innerText(), /Function Manager/);
    await view.getByTestId("manager-schema").selectOption(schema);
    const rows = view.getByTestId("function-row");
    await rows.nth(1).waitFor({ timeout: 10_000 });
    assert.deepEqual(await view.locator(".rm-head span").allInnerTexts().then((h) => h.filter(Boolean)), ["Name", "Arguments", "Return type"]);
    const listed = await rows.evaluateAll((rs) => rs.map((r) => [...r.querySelectorAll("input")].map((i) => i.value).concat(r.querySelector(".rm-badge").textContent)));
    assert.deepEqual(listed.sort(), [["add_tax", "amount numeric, rate numeric DEFAULT 0.2", "numeric"], ["stamp", "", "trigger"]]);
    const addTax = rows.filter({ has: page.locator("input[value=add_tax]") });
    await addTax.locator(".rm-code button").hover();
    // The definition is the function's source text as the catalog keeps it.
    assert.equal(await addTax.locator(".rm-card").innerText(), "SELECT amount * (1 + rate)");
    // The definition's card closes on Escape like any popover.
    await page.keyboard.press("Escape");
    await addTax.locator(".rm-card").waitFor({ state: "detached" });

    await searchFor(view, "tax");
    await rows.nth(1).waitFor({ state: "detached" });
    assert.equal(await rows.count(), 1);
    await searchFor(view, "zzzz-nothing");
    assert.equal(await view.getByTestId("manager-empty").innerText(), "No Function");
    await searchFor(view, "");
    await rows.nth(1).waitFor();
    // Another schema of the picker: public holds no function.
    await view.getByTestId("manager-schema").selectOption("public");
    assert.equal(await view.getByTestId("manager-empty").innerText(), "No Function");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the trigger manager shows name, table, function and the timing, event and enabled badges", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection());
    const view = await openManager(page, "Trigger Manager", "trigger-manager");
    await view.getByTestId("manager-schema").selectOption(schema);
    const row = view.getByTestId("trigger-row");
    await row.first().waitFor({ timeout: 10_000 });
    assert.equal(await row.count(), 1);
    const [name, table, fn] = await row.locator("input").evaluateAll((i) => i.map((x) => x.value));
    assert.deepEqual([name, table], ["orders_stamp", "orders"]);
    assert.match(fn, /stamp/);
    assert.deepEqual(await row.locator(".rm-badge").allInnerTexts(), ["BEFORE", "INSERT", "Origin / Local"]);
    assert.match(await view.getByTestId("trigger-head").innerText(), /Name[\s\S]*Table Name[\s\S]*Function/);
    await row.locator(".rm-code button").hover();
    assert.match(await row.locator(".rm-card").innerText(), /CREATE TRIGGER orders_stamp BEFORE INSERT ON/);
    await searchFor(view, "zzzz-nothing");
    assert.equal(await view.getByTestId("manager-empty").innerText(), "No Trigger");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the extension manager installs into the default schema and into a chosen one, and disables; psql sees each step", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection());
    const view = await openManager(page, "Extension Manager", "extension-manager");
    const card = view.getByTestId("extension-pg_trgm");
    await card.waitFor({ timeout: 10_000 });
    const installedIn = () => psql("SELECT coalesce((SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace WHERE extname = 'pg_trgm'), '-')");
    assert.equal(installedIn(), "-");
    assert.equal(await card.locator(".rm-version.installed").count(), 0);
    assert.match(await card.locator(".rm-ext-body").innerText(), /trigram/i);

    // The menu of an extension not installed: the label, the default schema, then every schema.
    // It closes as menus do, on Escape and on a press outside, and lies inside the window off its "⋯" button.
    const menu = card.getByRole("menu");
    await card.getByTestId("extension-menu").click();
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    await card.getByTestId("extension-menu").click();
    await page.mouse.click(5, page.viewportSize().height - 5); // the sidebar's foot
    await menu.waitFor({ state: "detached" });
    await card.getByTestId("extension-menu").click();
    const [box, button, size] = [await menu.boundingBox(), await card.getByTestId("extension-menu").boundingBox(), page.viewportSize()];
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width && box.y + box.height <= size.height, JSON.stringify(box));
    assert.ok(box.y >= button.y + button.height - 0.5 || box.y + box.height <= button.y + 0.5, `${JSON.stringify(box)} off ${JSON.stringify(button)}`);
    assert.equal(await menu.locator(".rm-menu-label").innerText(), "Install extension's objects at:");
    const entries = await menu.getByRole("menuitem").allInnerTexts();
    assert.equal(entries[0], "Default Schema");
    assert.ok(entries.includes(schema) && entries.includes(extSchema) && entries.includes("public"), entries.join(", "));
    await menu.getByRole("menuitem", { name: "Default Schema" }).click();
    await card.getByTestId("extension-schema").filter({ hasText: "public" }).waitFor({ timeout: 10_000 });
    assert.equal(installedIn(), "public");
    assert.equal(await card.locator(".rm-version.installed").count(), 1);

    await card.getByTestId("extension-menu").click();
    assert.deepEqual(await card.getByRole("menuitem").allInnerTexts(), ["Disable"]);
    await card.getByRole("menuitem", { name: "Disable" }).click();
    await card.getByTestId("extension-schema").waitFor({ state: "detached" });
    assert.equal(installedIn(), "-");

    await card.getByTestId("extension-menu").click();
    await card.getByRole("menuitem", { name: extSchema, exact: true }).click();
    await card.getByTestId("extension-schema").filter({ hasText: extSchema }).waitFor();
    assert.equal(installedIn(), extSchema);
    await page.screenshot({ path: join(output, "extension-manager-workspace.png") });

    await searchFor(view, "zzzz-nothing");
    assert.equal(await view.getByTestId("manager-empty").innerText(), "No Extension");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("on a read-only connection the extension cards have no menu", withPeer, async () => {
    const { page } = await openWorkspace(connection(true));
    const view = await openManager(page, "Extension Manager", "extension-manager");
    await view.getByTestId("extension-pg_trgm").waitFor({ timeout: 10_000 });
    assert.equal(await view.getByTestId("extension-menu").count(), 0);
    await page.close();
  });
});
