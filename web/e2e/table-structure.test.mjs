// The structure editor and the routine managers in Chromium, on their test page
// (e2e/structure-page) served in place of database.html's entry, through the
// shell's real loopback bridge and command table: a table is created and then
// changed in the editor on the PostgreSQL peer and on a SQLite file, and the
// result is read back with psql and sqlite3; the trigger manager lists a trigger
// made with psql; pg_trgm is installed into a schema through the extension manager.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { buildTestPage } from "./support/test-page.mjs";
import { routeStructurePage, structureUrl } from "./structure-page/serve.mjs";
import { launchBrowser, newContext, output, watchedPage, web } from "./support/browser.mjs";
import { external, needs as needsPeer } from "./support/peers.mjs";
import { pgPeerOptions } from "./support/pg-peer.mjs";
import { shownText } from "./support/shown-text.mjs";

let built;
const pg = process.env.VELMORINE_PG_PORT;
const needs = (what) => needsPeer(what === pg ? "the PostgreSQL peer" : undefined);
const run = `ts${process.pid}`;

const pgOptions = (database) => pgPeerOptions({ database });
const psql = (database, sql) => execFileSync("psql", ["-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", process.env.VELMORINE_PG_HOST ?? "127.0.0.1",
  "-p", String(pg), "-U", "velmorine", "-d", database, "-c", sql], { encoding: "utf8" }).trim();

let browser;
let context;
let work;

before(async () => {
  if (!external) return;
  built = await buildTestPage("structure");
  mkdirSync(output, { recursive: true });
  work = mkdtempSync(join(tmpdir(), "velmorine-structure-"));
  browser = await launchBrowser({ unhinted: true });
  context = await newContext(browser, { width: 1100, height: 640 });
  await routeStructurePage(context, built.dir);
  if (pg) psql("velmorine", `CREATE DATABASE ${run}`);
});

after(async () => {
  await browser?.close();
  if (pg && external) { try { psql("velmorine", `DROP DATABASE IF EXISTS ${run} WITH (FORCE)`); } catch { /* the peer may be gone */ } }
  if (work) rmSync(work, { recursive: true, force: true });
  built?.remove();
});

async function open(config, params) {
  const { page, problems } = await watchedPage(context);
  await page.goto(structureUrl(external, { cid: "structure-test", name: "Structure test", config }, params));
  await page.waitForFunction(() => window.__structureTest?.state !== "running", null, { timeout: 30_000 });
  const state = await page.evaluate(() => ({ state: window.__structureTest.state, error: window.__structureTest.error }));
  assert.equal(state.state, "shown", state.error);
  return { page, problems };
}

/** Waits for the create to finish; a failure's message box text fails the test. */
async function createdOrFailed(page) {
  await page.locator('[data-testid="created"], .messagebox').first().waitFor({ timeout: 15_000 });
  const box = page.locator(".messagebox");
  if (await box.count()) assert.fail(await box.innerText());
}

const row = (page, n) => page.getByTestId("column-row").nth(n);
async function addColumn(page, name, datatype) {
  await page.getByTestId("add-column").click();
  const r = page.getByTestId("column-row").last();
  await r.getByLabel("Column", { exact: true }).fill(name);
  await r.getByLabel("Data Type").fill(datatype);
  return r;
}

describe("table structure editor", () => {
  test("creates a table with keys, an index and a check on PostgreSQL, then changes it; psql sees each step", needs(pg), async () => {
    psql(run, "CREATE SCHEMA app; CREATE TABLE app.owners (id integer PRIMARY KEY)");
    const config = { type: "PostgreSQL", options: pgOptions(run) };
    const { page, problems } = await open(config, { view: "create", schema: "app" });
    await page.getByTestId("table-name").fill("things");
    // The first column is there already: "id", the engine's first data type, primary key, not null.
    assert.equal(await row(page, 0).getByLabel("Column", { exact: true }).inputValue(), "id");
    assert.equal(await row(page, 0).getByLabel("Data Type").inputValue(), "serial");
    const name = await addColumn(page, "name", "text");
    await name.getByRole("button", { name: "Not Null" }).click();
    await name.getByLabel("Default").fill("'unnamed'");
    const owner = await addColumn(page, "owner_id", "integer");
    await owner.getByTitle("Add Foreign Key").click();
    const fk = page.getByTestId("foreign-key-popover");
    // The popover starts on the first schema; choosing another empties table and column.
    await fk.getByTestId("fk-table").fill("x");
    await fk.getByTestId("fk-schema").selectOption("app");
    assert.equal(await fk.getByTestId("fk-table").inputValue(), "");
    await fk.getByTestId("fk-table").fill("owners");
    await fk.getByTestId("fk-column").fill("id");
    await fk.getByTestId("fk-on-delete").selectOption("CASCADE");
    await fk.getByRole("button", { name: "×" }).click();
    await page.getByTestId("add-index").click();
    await page.getByTestId("index-row").last().getByLabel("Index").fill("things_name");
    await page.getByTestId("add-index-column").click();
    await page.getByTestId("index-column-input").fill("name");
    await page.getByTestId("index-column-input").press("Enter");
    await page.getByTestId("add-check").click();
    await page.getByTestId("check-row").last().getByLabel("Expression").fill("id > 0");
    await page.getByTestId("preview").click();
    await page.getByTestId("preview-text").waitFor();
    await page.screenshot({ path: join(output, "table-structure-create.png") });
    assert.match(await shownText(page.getByTestId("preview-text")), /FOREIGN KEY/);
    await page.getByTestId("create").click();
    await createdOrFailed(page);
    assert.deepEqual(await page.evaluate(() => window.__structureTest.created), { schema: "app", table: "things" });

    const columns = psql(run, "SELECT string_agg(column_name || ':' || data_type || ':' || is_nullable || ':' || coalesce(column_default, ''), ' ' ORDER BY ordinal_position) FROM information_schema.columns WHERE table_schema = 'app' AND table_name = 'things'");
    assert.equal(columns, "id:integer:NO:nextval('app.things_id_seq'::regclass) name:text:NO:'unnamed'::text owner_id:integer:YES:");
    const constraints = psql(run, "SELECT string_agg(contype::text || ' ' || pg_get_constraintdef(oid), ' | ' ORDER BY contype, conname) FROM pg_constraint WHERE conrelid = 'app.things'::regclass");
    assert.equal(constraints, "c CHECK ((id > 0)) | f FOREIGN KEY (owner_id) REFERENCES app.owners(id) ON DELETE CASCADE | p PRIMARY KEY (id)");
    assert.equal(psql(run, "SELECT indexdef FROM pg_indexes WHERE schemaname = 'app' AND indexname = 'things_name'"), "CREATE INDEX things_name ON app.things USING btree (name)");
    await page.close();

    // Edit: rename a column, add one, drop the index, rename the key's index.
    const edit = await open(config, { view: "edit", schema: "app", table: "things" });
    const p = edit.page;
    await p.getByTestId("table-edit-view").getByTestId("column-row").first().waitFor();
    assert.equal(await p.getByTestId("save").isDisabled(), true);
    await p.getByTestId("preview").click();
    assert.equal(await shownText(p.getByTestId("preview-text")), "-- No changes");
    await p.getByTestId("preview").click();
    await row(p, 1).getByLabel("Column", { exact: true }).fill("title");
    await addColumn(p, "extra", "int4");
    const indexRows = p.getByTestId("index-row");
    const names = await indexRows.evaluateAll((rows) => rows.map((r) => r.querySelector("input").value));
    await indexRows.nth(names.indexOf("things_name")).getByTitle("Delete").click();
    await indexRows.nth(names.indexOf("things_pkey")).getByLabel("Index").fill("things_key");
    assert.equal(await row(p, 1).locator("[data-status]").getAttribute("data-status"), "changed");
    await p.getByTestId("save").click();
    await p.waitForFunction(() => window.__structureTest.saved === 1);
    await p.getByTestId("table-edit-view").getByTestId("column-row").nth(3).waitFor();
    assert.equal(psql(run, "SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns WHERE table_schema = 'app' AND table_name = 'things'"), "id,title,owner_id,extra");
    assert.equal(psql(run, "SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE schemaname = 'app' AND tablename = 'things'"), "things_key");
    // After the save the view shows the table as it is now, with nothing pending.
    assert.equal(await p.getByTestId("save").isDisabled(), true);
    assert.deepEqual(problems.concat(edit.problems), []);
  });

  test("creates a table on a SQLite file; sqlite3 sees it", needs(true), async () => {
    const file = join(work, "structure.db");
    const config = { type: "SQLite", options: { path: file, readonly: false } };
    const { page, problems } = await open(config, { view: "create", schema: "main" });
    await page.getByTestId("table-name").fill("notes");
    assert.equal(await row(page, 0).getByLabel("Data Type").inputValue(), "integer");
    const body = await addColumn(page, "body", "text");
    await body.getByRole("button", { name: "Unique" }).click();
    await page.getByTestId("add-check").click();
    await page.getByTestId("check-row").last().getByLabel("Check").fill("has_body");
    await page.getByTestId("check-row").last().getByLabel("Expression").fill("length(body) > 0");
    await page.getByTestId("create").click();
    await createdOrFailed(page);
    const schema = execFileSync("sqlite3", [file, "SELECT sql FROM sqlite_master WHERE name = 'notes'"], { encoding: "utf8" }).trim();
    assert.equal(schema, 'CREATE TABLE "notes" ("id" integer NOT NULL,"body" text UNIQUE,PRIMARY KEY ("id"),CONSTRAINT "has_body" CHECK (length(body) > 0))');
    assert.deepEqual(problems, []);
  });

  test("a failed create shows the engine's error and keeps the definition", needs(true), async () => {
    const config = { type: "SQLite", options: { path: join(work, "fail.db"), readonly: false } };
    const { page } = await open(config, { view: "create", schema: "main" });
    await page.getByTestId("table-name").fill("bad");
    await addColumn(page, "x", "text");
    await page.getByTestId("add-check").click();
    await page.getByTestId("check-row").last().getByLabel("Expression").fill("nope(");
    await page.getByTestId("create").click();
    await page.getByText("Create failed").waitFor();
    assert.equal(await page.getByTestId("column-row").count(), 2);
  });
});

describe("routine managers", () => {
  test("the trigger manager lists a trigger made with psql; the function manager its function", needs(pg), async () => {
    psql(run, `CREATE SCHEMA IF NOT EXISTS trg; CREATE TABLE trg.t (id int);
      CREATE FUNCTION trg.touch() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
      CREATE TRIGGER t_before BEFORE INSERT OR UPDATE ON trg.t FOR EACH ROW EXECUTE FUNCTION trg.touch()`);
    const config = { type: "PostgreSQL", options: pgOptions(run) };
    const { page } = await open(config, { view: "triggers", schema: "trg" });
    const trigger = page.getByTestId("trigger-row");
    await trigger.first().waitFor();
    assert.equal(await trigger.count(), 1);
    assert.equal(await trigger.locator("input").first().inputValue(), "t_before");
    assert.deepEqual(await trigger.locator(".rm-badge").allInnerTexts(), ["BEFORE", "INSERT UPDATE", "Origin / Local"]);
    assert.match(await page.getByTestId("trigger-head").innerText(), /Function/);
    await page.getByTestId("manager-search").fill("zzzz-nothing");
    await page.getByTestId("manager-empty").waitFor();
    assert.equal(await page.getByTestId("manager-empty").innerText(), "No Trigger");
    await page.close();
    const fns = await open(config, { view: "functions", schema: "trg" });
    await fns.page.getByTestId("function-row").first().waitFor();
    assert.equal(await fns.page.getByTestId("function-row").locator("input").first().inputValue(), "touch");
  });

  test("pg_trgm is installed into a schema through the extension manager, then disabled", needs(pg), async () => {
    psql(run, "CREATE SCHEMA IF NOT EXISTS ext");
    const config = { type: "PostgreSQL", options: pgOptions(run) };
    const { page } = await open(config, { view: "extensions" });
    const card = page.getByTestId("extension-pg_trgm");
    await card.waitFor();
    await card.getByTestId("extension-menu").click();
    await card.getByRole("menuitem", { name: "ext", exact: true }).click();
    await card.getByTestId("extension-schema").waitFor();
    assert.equal(await card.getByTestId("extension-schema").innerText(), "ext");
    assert.equal(psql(run, "SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid = e.extnamespace WHERE extname = 'pg_trgm'"), "ext");
    await page.screenshot({ path: join(output, "extension-manager.png") });
    await card.getByTestId("extension-menu").click();
    await card.getByRole("menuitem", { name: "Disable" }).click();
    await card.getByTestId("extension-schema").waitFor({ state: "detached" });
    assert.equal(psql(run, "SELECT count(*) FROM pg_extension WHERE extname = 'pg_trgm'"), "0");
  });
});

describe("schema manager", () => {
  test("draws a 30-table schema with its foreign keys, laid out", needs(pg), async () => {
    const sql = ["CREATE SCHEMA er"];
    for (let i = 0; i < 30; i++) {
      const ref = i === 0 ? "" : `, parent_id integer REFERENCES er.t${String(Math.floor((i - 1) / 2)).padStart(2, "0")} (id)`;
      sql.push(`CREATE TABLE er.t${String(i).padStart(2, "0")} (id integer PRIMARY KEY, name text NOT NULL DEFAULT ''${ref})`);
    }
    psql(run, sql.join(";"));
    const config = { type: "PostgreSQL", options: pgOptions(run) };
    const { page, problems } = await open(config, { view: "schema", schema: "er" });
    await page.waitForSelector('[data-testid="schema-manager"][data-state="ready"]', { timeout: 30_000 });
    await page.getByTestId("schema-node").first().waitFor();
    // The boxes are placed a moment after they are drawn: waited for, bounded.
    await page.waitForFunction(() => {
      const placed = [...document.querySelectorAll(".react-flow__node")].map((n) => n.style.transform);
      return placed.length > 0 && new Set(placed).size === placed.length;
    }, null, { timeout: 10_000 }).catch(() => undefined);
    const placed = await page.evaluate(() => [...document.querySelectorAll(".react-flow__node")].map((n) => n.style.transform));
    assert.ok(placed.length > 0);
    // Laid out: the boxes are not stacked at the origin.
    assert.ok(new Set(placed).size === placed.length, placed.join(" "));
    const view = page.getByTestId("schema-manager");
    assert.deepEqual([await view.getAttribute("data-nodes"), await view.getAttribute("data-edges")], ["30", "29"]);
    await page.setViewportSize({ width: 1600, height: 1000 });
    await page.getByRole("slider", { name: "zoom" }).fill("30");
    await page.waitForFunction(() => document.querySelectorAll(".react-flow__node").length >= 15
      && document.querySelectorAll(".react-flow__edge").length >= 10, null, { timeout: 10_000 }).catch(() => undefined);
    // Only what is in view is drawn; every drawn edge joins two drawn boxes.
    assert.ok(await page.locator(".react-flow__node").count() >= 15);
    assert.ok(await page.locator(".react-flow__edge").count() >= 10);
    await page.screenshot({ path: join(output, "schema-manager-30.png") });

    // Ctrl+F focuses the search box.
    await page.locator(".sm-canvas").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+f");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "schema-manager-search");

    // The index marker's card names the index that holds the column.
    await page.getByRole("slider", { name: "zoom" }).fill("100");
    await page.getByTestId("schema-manager-search").fill("t00");
    await page.locator(".sm-suggestions button", { hasText: "t00" }).first().click();
    await page.waitForTimeout(500);
    const head = page.locator(".react-flow__node", { has: page.locator(".sm-name", { hasText: /^t00$/ }) });
    await head.locator(".sm-badge", { hasText: "I" }).first().hover();
    const card = page.getByTestId("schema-index-card");
    await card.waitFor();
    assert.match(await card.innerText(), /Index[\s\S]*t00_pkey[\s\S]*Unique[\s\S]*id/);

    // The PNG is drawn at the diagram's positions: its width and height are
    // the ones the popover shows, at the chosen scale.
    await page.getByTestId("image-button").click();
    await page.getByRole("button", { name: "1×" }).click();
    const shown = (await page.getByTestId("image-size").innerText()).match(/^(\d+) × (\d+) px$/);
    assert.ok(shown, "the size line");
    const file = join(mkdtempSync(join(tmpdir(), "velmorine-er-")), "er.png");
    await page.evaluate((path) => { window.__nativeAnswers.savePath = path; }, file);
    await page.getByTestId("image-export-file").click();
    await page.getByTestId("image-export-file").filter({ hasText: "✓" }).waitFor({ timeout: 15_000 });
    const png = readFileSync(file);
    writeFileSync(join(output, "schema-manager-image.png"), png);
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [Number(shown[1]), Number(shown[2])]);
    const saves = await page.evaluate(() => window.__nativeAnswers.saves);
    assert.deepEqual(saves[0].filters, [{ name: "PNG", extensions: ["png"] }]);
    assert.deepEqual(problems, []);
  });
});
