// Every tab kind keeps what the user set in it across new connect attempts of
// its window, in Chromium: a database switch (held for a moment, so the
// connecting state shows in place of the view), then a failed connect and
// Reconnect. On the stub bridge a SQL window's statements run on a PostgreSQL
// inside the test (PGlite) and a key-value window's commands are answered by
// the test; on the real bridge they reach the PostgreSQL and Redis peers,
// whose refusal of the one failing attempt is real (the database refuses
// connections, the Redis user is disabled). Either way the table view, the
// structure editors and the managers read a real catalog, and the changes kept
// across the attempts are then committed and read back from the database.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, servePages, watchedPage } from "./support/browser.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { peerBridge, pgPeerDatabase, redisCli } from "./support/peer-bridge.mjs";
import { external, needs } from "./support/peers.mjs";
import { peerDatabase, pgPeerOptions, psql } from "./support/pg-peer.mjs";
import { pgliteBridge } from "./support/pglite-bridge.mjs";

const SETUP = `
  CREATE SCHEMA shop;
  CREATE TABLE shop.items (id int PRIMARY KEY, name text, note text);
  INSERT INTO shop.items SELECT g, 'item ' || g, 'note ' || g FROM generate_series(1, 150) g;
  CREATE FUNCTION shop.twice(n int) RETURNS int LANGUAGE sql AS 'SELECT n * 2';
  CREATE FUNCTION shop.stamp() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
  CREATE TRIGGER items_stamp BEFORE UPDATE ON shop.items FOR EACH ROW EXECUTE FUNCTION shop.stamp();`;

const suffix = `${process.pid}_${Date.now() % 100000}`;
// The databases a SQL window switches between, and the Redis database and user of a key-value window.
const sql = external ? { home: `reconnect_${suffix}`, other: `reconnect_${suffix}_copy` } : { home: "postgres", other: "shop_copy" };
// The peer has four databases; the others are the key-value and language tests'.
const KV_DB = "1";
const kv = external
  ? { first: "0", other: KV_DB, key: `reconnect:greeting:${suffix}`, user: `reconnect_${suffix}`, password: `pw-${suffix}` }
  : { first: "db0", other: "db1", key: "greeting", user: null, password: null };

const pgRecord = { cid: "reconnect-pg", name: "Shop", config: { type: "PostgreSQL", options: external ? pgPeerOptions({ database: sql.home }) : {
  host: "127.0.0.1", port: 5432, user: "shop", password: "", database: sql.home, tls: { mode: "Disabled", config: {} },
} } };
const redisRecord = { cid: "reconnect-redis", name: "Cache", config: { type: "Redis", options: {
  host: process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_REDIS_PORT ?? 6379), username: kv.user, password: kv.password,
  readonly: false, tls: { enabled: false, insecure: false, config: { cert: null, key: null, ca: null } }, proxy: null,
} } };
const withPg = external ? needs("the PostgreSQL peer") : { skip: false };
const withRedis = external ? needs("the Redis peer") : { skip: false };

let server;
let browser;
let bridge;

before(async () => {
  server = await servePages();
  browser = await launchBrowser({ unhinted: true });
  if (external && !withRedis.skip) {
    redisCli(KV_DB, "ACL", "SETUSER", kv.user, "on", `>${kv.password}`, "~*", "&*", "+@all");
    redisCli(KV_DB, "SET", kv.key, "hello");
  }
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (external && !withRedis.skip) {
    redisCli(KV_DB, "DEL", kv.key);
    redisCli(KV_DB, "ACL", "DELUSER", kv.user);
  }
});

/** The stub's PGlite, or fresh databases of the PostgreSQL peer, behind a SQL window. */
async function sqlBridge() {
  if (!external) {
    const pglite = await pgliteBridge(SETUP);
    await pglite.db.exec(`CREATE DATABASE ${sql.other}`);
    const text = 'database "postgres" is starting up';
    return { ...pglite, failNextConnect: () => { pglite.failNextConnect(text); return text; } };
  }
  for (const name of [sql.home, sql.other]) psql(`DROP DATABASE IF EXISTS ${name} WITH (FORCE)`, peerDatabase);
  psql(`CREATE DATABASE ${sql.home}`, peerDatabase);
  psql(SETUP, sql.home);
  // The other database holds the same catalog, as the stub's one PGlite answers for both.
  psql(`CREATE DATABASE ${sql.other} TEMPLATE ${sql.home}`, peerDatabase);
  const allow = (on) => psql(`ALTER DATABASE ${sql.home} ALLOW_CONNECTIONS ${on}`, peerDatabase);
  const peer = peerBridge({
    refuse: () => { allow(false); return `database "${sql.home}" is not currently accepting connections`; },
    admit: () => allow(true),
    db: pgPeerDatabase(sql.home),
  });
  return { ...peer, close: async () => {
    await peer.close();
    for (const name of [sql.home, sql.other]) psql(`DROP DATABASE IF EXISTS ${name} WITH (FORCE)`, peerDatabase);
  } };
}

/** The test's answers, or the Redis peer through the run's own user, behind a key-value window. */
async function kvBridge() {
  if (!external) {
    const answered = await pgliteBridge("");
    return { ...answered, failNextConnect: () => { answered.failNextConnect("Connection refused"); return "Connection refused"; } };
  }
  const enable = (on) => redisCli(KV_DB, "ACL", "SETUSER", kv.user, on ? "on" : "off");
  return peerBridge({ refuse: () => { enable(false); return "WRONGPASS"; }, admit: () => enable(true) });
}

/** A database window on a fresh database: the page, and what went wrong on it. */
async function openWindow(record) {
  const isKv = record === redisRecord;
  bridge = isKv ? await kvBridge() : await sqlBridge();
  const context = await newContext(browser, { width: 1100, height: 700 });
  await answerNativeShell(context);
  await bridge.attach(context);
  if (isKv && !external) await answerKeyValue(context);
  const { page, problems } = await watchedPage(context);
  await page.goto(`${server.url}/database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await connected(page);
  return { page, problems, close: async () => { await context.close(); await bridge.close(); } };
}

/** A Redis window's commands: two databases, one key, and PONG for every console command. */
function answerKeyValue(context) {
  const answers = {
    kv_namespaces: [{ id: "0", title: "db0" }, { id: "1", title: "db1" }],
    kv_keys: { keys: [{ type: "string", value: "greeting" }], cursor: null },
    kv_get: { value: { type: "string", value: "hello" }, cloudflare: null, redis: { type: "string", memory_usage: 56, ttl: null }, s3: null },
    kv_run_command: { type: "redisresponse", value: { response: { type: "string", value: "PONG" }, debug: "PONG" } },
  };
  return context.route("**/__stub/invoke/kv_*", (route) => {
    const cmd = new URL(route.request().url()).pathname.split("/").pop();
    return cmd in answers ? route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answers[cmd]) }) : route.fallback();
  });
}

const connected = (page) => page.locator(".ws-sidebar-header[data-phase=connected]").waitFor({ timeout: 20_000 });
const shown = (page) => page.locator(".ws-tab-panel:not([hidden])");

async function commandSearch(page, title) {
  await page.keyboard.press("Control+p");
  await page.locator(".ws-command-input").fill(title);
  await page.getByTestId("command-list").getByText(title, { exact: true }).first().click();
}

/** While an attempt is held, the connect state shows in the tab's place and nothing of the view (no commit) can be used. */
async function heldAttempt(page, start) {
  const release = bridge.hold();
  await start();
  await shown(page).getByTestId("tab-connect-state").getByText("Loading...").waitFor();
  assert.equal(await shown(page).locator(".ws-tab-view").isVisible(), false, "the view is hidden while connecting");
  assert.equal(await shown(page).getByRole("button").filter({ visible: true }).count(), 0, "no button of the view is offered");
  release();
  await connected(page);
}

/** The new attempts a SQL window goes through: a held switch to another database, then a failed switch back and Reconnect. */
async function sqlAttempts(page, kept) {
  // The menu is read before the attempt fails: a database refusing connections is not listed.
  const switchTo = async (name, beforePick = () => undefined) => {
    await page.getByRole("button", { name: "Database", exact: true }).click();
    const item = page.getByRole("menuitem").filter({ hasText: new RegExp(`^${name}$`) });
    await item.waitFor({ timeout: 20_000 });
    const answer = beforePick();
    await item.click();
    return answer;
  };
  await heldAttempt(page, () => switchTo(sql.other));
  await kept(page);
  const failure = await switchTo(sql.home, () => bridge.failNextConnect());
  await shown(page).getByTestId("tab-connect-state").getByText(failure).waitFor({ timeout: 20_000 });
  await page.getByRole("button", { name: "Error" }).click();
  await page.getByTestId("connect-error").getByRole("button", { name: "Reconnect" }).click();
  await connected(page);
  await kept(page);
}

/** A key-value window has no databases to switch: its attempts are Reconnect from the command search, held, then one that fails. */
async function kvAttempts(page, kept) {
  await heldAttempt(page, () => commandSearch(page, "Reconnect"));
  await kept(page);
  const failure = bridge.failNextConnect();
  await commandSearch(page, "Reconnect");
  await shown(page).getByTestId("tab-connect-state").getByText(failure).waitFor({ timeout: 20_000 });
  await page.getByRole("button", { name: "Error" }).click();
  await page.getByTestId("connect-error").getByRole("button", { name: "Reconnect" }).click();
  await connected(page);
  await kept(page);
}

/** Right-clicks a data cell of the shown grid and picks a path of its native menu. */
async function cellMenu(page, row, col, path) {
  const box = await shown(page).locator(".result-grid-scroller").boundingBox();
  const before = await page.evaluate((p) => { window.__menuAnswer = p; return window.__menus.length; }, path);
  await page.mouse.click(box.x + 56 + 140 * col + 70, box.y + row * 32 + 16, { button: "right" });
  await page.waitForFunction((n) => window.__menus.length > n, before);
}

const lastRowsQuery = () => bridge.sent.filter((s) => s.cmd === "sql_query").at(-1)?.sql;
const columnsOf = async (table) => (await bridge.db.query(`SELECT column_name FROM information_schema.columns WHERE table_schema = 'shop' AND table_name = '${table}' ORDER BY ordinal_position`)).rows.map((r) => r.column_name);

async function openItems(page) {
  await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
  await page.locator(".ws-schema-picker select").selectOption("shop");
  await page.locator("[data-table=items]").click();
  await shown(page).getByTestId("grid-footer").getByText("150 rows").first().waitFor({ timeout: 20_000 });
}

const tabKinds = [
  {
    kind: "a table view keeps its filter, sort, column choice, page, pending changes and row editor; the changes commit after the attempts",
    record: pgRecord,
    async set(page) {
      await openItems(page);
      const view = shown(page);
      await view.getByTestId("where-text").fill("id > 10");
      await page.keyboard.press("Escape");
      await page.keyboard.press("Enter");
      await view.getByTestId("grid-footer").getByText("140 rows").first().waitFor();
      await view.getByTestId("table-sort").click();
      await view.getByTestId("sort-column").filter({ hasText: /^name/ }).click();
      await view.getByTestId("sort-column").filter({ hasText: /^name/ }).click();
      await view.getByTestId("table-sort").click();
      await view.getByTestId("table-columns").click();
      await view.getByTestId("choice-column").filter({ hasText: /^note/ }).click();
      await view.getByTestId("table-columns").click();
      await view.getByTestId("pager-next").click();
      await view.getByTestId("grid-footer").getByText("101–200 rows").first().waitFor();
      await page.waitForFunction(() => !document.querySelector(".ws-tab-panel:not([hidden]) [data-testid=table-refresh]")?.disabled);
      // the first two rows of the page: one's name set to NULL, the other marked for deletion
      const [edited, deleted] = (await bridge.db.query("SELECT id FROM shop.items WHERE id > 10 ORDER BY name DESC LIMIT 2 OFFSET 100")).rows.map((r) => r.id);
      await cellMenu(page, 0, 1, ["Update Cell As", "Null"]);
      await cellMenu(page, 1, 0, ["Delete Row"]);
      const commit = view.getByTestId("commit-button");
      await commit.waitFor();
      // a row being written in the row editor
      await view.getByTestId("table-row-editor").click();
      await view.locator("[data-testid=row-field][data-column=name] textarea").fill("draft");
      return { edited, deleted, rowsQuery: lastRowsQuery(), commitTitle: await commit.getAttribute("title") };
    },
    async kept(page, before) {
      const view = shown(page);
      await view.getByTestId("grid-footer").getByText("101–200 rows").first().waitFor({ timeout: 20_000 });
      await view.getByTestId("grid-footer").getByText("140 rows").first().waitFor({ timeout: 20_000 });
      assert.equal(await view.getByTestId("where-text").inputValue(), "id > 10");
      assert.equal(lastRowsQuery(), before.rowsQuery, "the page is fetched again with the same filter, sort, columns and page");
      assert.match(before.rowsQuery, /WHERE id > 10 ORDER BY "name" DESC LIMIT 100 OFFSET 100/);
      assert.doesNotMatch(before.rowsQuery, /note/);
      assert.equal(await view.getByTestId("commit-button").getAttribute("title"), before.commitTitle);
      assert.equal(await view.locator("[data-testid=row-field][data-column=name] textarea").inputValue(), "draft");
      // the sidebar keeps its schema too: the table list is still the one of shop
      await page.locator("[data-table=items]").waitFor({ timeout: 20_000 });
    },
    async commit(page, before) {
      assert.equal(before.commitTitle, "Delete 1 rows of data\nUpdate 1 rows of data");
      await shown(page).getByTestId("commit-button").click();
      await shown(page).getByTestId("commit-card").waitFor({ state: "detached", timeout: 20_000 });
      const rows = (await bridge.db.query(`SELECT id, name FROM shop.items WHERE id IN (${before.edited}, ${before.deleted})`)).rows;
      assert.deepEqual(rows, [{ id: before.edited, name: null }]);
    },
  },
  {
    kind: "the structure editor keeps its renamed and added columns; Save sends them after the attempts",
    record: pgRecord,
    async set(page) {
      await openItems(page);
      await shown(page).getByRole("button", { name: "Edit Table" }).click();
      const edit = shown(page).getByTestId("table-edit-view");
      await edit.locator('input[value="note"]').fill("remark");
      await edit.getByTestId("add-column").click();
      const added = edit.getByTestId("column-row").last();
      await added.getByLabel("Column", { exact: true }).fill("city");
      await added.getByLabel("Data Type", { exact: true }).fill("text");
      return {};
    },
    async kept(page) {
      const edit = shown(page).getByTestId("table-edit-view");
      await edit.getByTestId("column-row").nth(3).waitFor({ timeout: 20_000 });
      assert.deepEqual(await edit.getByTestId("column-row").getByLabel("Column", { exact: true }).evaluateAll((inputs) => inputs.map((i) => i.value)),
        ["id", "name", "remark", "city"]);
      assert.equal(await edit.getByTestId("save").isEnabled(), true);
    },
    async commit(page) {
      await shown(page).getByTestId("save").click();
      await shown(page).getByTestId("saved").waitFor({ timeout: 20_000 });
      assert.deepEqual(await columnsOf("items"), ["id", "name", "remark", "city"]);
    },
  },
  {
    kind: "the new-table view keeps its definition; Create sends it after the attempts",
    record: pgRecord,
    async set(page) {
      await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
      await commandSearch(page, "New Table");
      const create = shown(page).getByTestId("table-create-view");
      await create.getByTestId("schema-select").selectOption("shop");
      await create.getByTestId("table-name").fill("made");
      await create.getByTestId("add-column").click();
      const added = create.getByTestId("column-row").last();
      await added.getByLabel("Column", { exact: true }).fill("label");
      await added.getByLabel("Data Type", { exact: true }).fill("text");
      return {};
    },
    async kept(page) {
      const create = shown(page).getByTestId("table-create-view");
      assert.equal(await create.getByTestId("table-name").inputValue(), "made");
      assert.equal(await create.getByTestId("schema-select").inputValue(), "shop");
      assert.deepEqual(await create.getByTestId("column-row").getByLabel("Column", { exact: true }).evaluateAll((inputs) => inputs.map((i) => i.value)), ["id", "label"]);
    },
    async commit(page) {
      await shown(page).getByTestId("create").click();
      await page.locator('.ws-tab[data-key="table:shop.made"]').waitFor({ timeout: 20_000 });
      assert.deepEqual(await columnsOf("made"), ["id", "label"]);
    },
  },
  ...[
    ["Schema Manager", "schema-manager", "schema-manager-schema", null],
    ["Function Manager", "function-manager", "manager-schema", "twi"],
    ["Trigger Manager", "trigger-manager", "manager-schema", "stamp"],
    ["Extension Manager", "extension-manager", null, "plpg"],
  ].map(([title, view, schemaSelect, search]) => ({
    kind: `the ${title} keeps its ${[schemaSelect && "schema", search && "search text"].filter(Boolean).join(" and ")}`,
    record: pgRecord,
    async set(page) {
      await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
      await commandSearch(page, title);
      const manager = shown(page).getByTestId(view);
      if (schemaSelect) await manager.getByTestId(schemaSelect).selectOption("shop");
      if (search) await manager.getByTestId("manager-search").fill(search);
      if (view === "schema-manager") return {};
      const rows = manager.locator(".rm-row, .rm-ext");
      await rows.first().waitFor({ timeout: 20_000 });
      // the search has applied: on the stub one row is left; a real server has
      // more extensions whose descriptions match the letters, so the rows the
      // search left are what must come back
      if (!external || view !== "extension-manager") {
        await rows.nth(1).waitFor({ state: "detached" });
        return {};
      }
      await page.waitForTimeout(600);
      return { rows: await rows.allInnerTexts() };
    },
    async kept(page, before) {
      const manager = shown(page).getByTestId(view);
      if (schemaSelect) assert.equal(await manager.getByTestId(schemaSelect).inputValue(), "shop");
      if (search) assert.equal(await manager.getByTestId("manager-search").inputValue(), search);
      // what the kept choice shows, loaded again: the schema's one table, the one matching function, trigger or extension
      if (view === "schema-manager") await shown(page).locator("[data-testid=schema-manager][data-state=ready][data-nodes='1']").waitFor({ timeout: 20_000 });
      else {
        const rows = manager.locator(".rm-row, .rm-ext");
        await rows.first().waitFor({ timeout: 20_000 });
        if (before?.rows) assert.deepEqual(await rows.allInnerTexts(), before.rows);
        else assert.equal(await rows.count(), 1);
      }
    },
  })),
  {
    kind: "the dashboard keeps its search text",
    record: pgRecord,
    async set(page) {
      await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
      await commandSearch(page, "Dashboard");
      await shown(page).getByTestId("dashboard-search").fill("sales");
      return {};
    },
    async kept(page) {
      assert.equal(await shown(page).getByTestId("dashboard-search").inputValue(), "sales");
    },
  },
  {
    kind: "the key console keeps its cards and its chosen database",
    record: redisRecord,
    attempts: kvAttempts,
    async set(page) {
      await commandSearch(page, "Console");
      const console = shown(page).getByTestId("kv-console");
      await console.getByTestId("kv-console-namespace").filter({ hasText: kv.first }).waitFor();
      await console.getByTestId("kv-console-namespace").click();
      await console.getByRole("menuitemradio", { name: kv.other, exact: true }).click();
      await console.locator(".kv-console-line").fill("PING");
      await page.keyboard.press("Enter");
      await console.locator("[data-testid=kv-card][data-state=ok]").waitFor();
      return {};
    },
    async kept(page) {
      const console = shown(page).getByTestId("kv-console");
      await console.getByTestId("kv-console-namespace").filter({ hasText: kv.other }).waitFor({ timeout: 20_000 });
      assert.deepEqual(await console.getByTestId("kv-card-command").allInnerTexts(), ["PING"]);
    },
  },
  {
    kind: "a key detail shows its key again, and the key list keeps its database",
    record: redisRecord,
    attempts: kvAttempts,
    async set(page) {
      await page.locator(".kv-key-list .ws-schema-picker select").selectOption(external ? KV_DB : "1");
      await page.getByTestId("namespace-name").filter({ hasText: kv.other }).waitFor();
      await page.getByText(kv.key, { exact: true }).click();
      await shown(page).getByTestId("kv-value-text").waitFor();
      // the value as this bridge's reply shows it ("hello"; the real one shows the typed value's JSON)
      const value = await shown(page).getByTestId("kv-value-text").inputValue();
      assert.match(value, /hello/);
      return { value };
    },
    async kept(page, before) {
      assert.equal(await shown(page).getByTestId("kv-value-text").inputValue({ timeout: 20_000 }), before.value);
      await page.locator(".ws-row-name").filter({ hasText: kv.key }).waitFor({ timeout: 20_000 });
      assert.equal(await page.getByTestId("namespace-name").innerText(), kv.other);
    },
  },
];

describe("a tab keeps its state across new connect attempts", () => {
  for (const c of tabKinds) {
    test(c.kind, c.record === redisRecord ? withRedis : withPg, async () => {
      const { page, problems, close } = await openWindow(c.record);
      try {
        const before = await c.set(page);
        await (c.attempts ?? sqlAttempts)(page, (p) => c.kept(p, before));
        await c.commit?.(page, before);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }
});
