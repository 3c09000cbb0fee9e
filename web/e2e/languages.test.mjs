// Every page in every interface language: no label may read as its English
// text when the text table translates that text. The pages are the built ones,
// on the stub bridge (e2e/server.mjs) and on the real bridge with the peers,
// where the walk opens every menu, dialog, message box and tab kind of a
// database window; the table is the one the pages are built from, bundled
// here so the test reads the same keys. Native menus are read from the items
// the page hands the shell. Labels are the
// page's text nodes and its title, aria-label and placeholder attributes;
// a label is also read in the parts a separator joins ("Tool - Allow",
// "Previous Page / Next Page"). Editor contents and names (marked
// translate="no") are data, not labels.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import { rolldown } from "rolldown";
import { TEST_CONNECTION } from "./server.mjs";
import { launchBrowser, newContext, servePages, web } from "./support/browser.mjs";
import { external, needs } from "./support/peers.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { pgPeerOptions, psql } from "./support/pg-peer.mjs";

const onStub = { skip: external ? "walks the stub bridge's pages" : false };
const LANGUAGES = ["de", "fr-FR", "zh-CN", "ja"];
const REDIS = { cid: "0b6f8e1a-2c3d-4e5f-8a9b-0c1d2e3f4a5b", name: "Cache", config: { type: "Redis", options: {} } };
const withConnection = (c) => `connection=${encodeURIComponent(JSON.stringify(c))}`;
const PAGES = [
  "/connections.html",
  ...["general", "editor", "table", "providers", "agents", "keyboard-shortcuts"].map((tab) => `/settings.html?tab=${tab}`),
  `/backup.html?${withConnection(TEST_CONNECTION)}`,
  `/database.html?${withConnection(TEST_CONNECTION)}`,
  `/database.html?${withConnection(REDIS)}`,
];

let server;
let browser;
let work;
let texts;

/** The plain texts as the pages have them: key -> language -> text. */
async function loadTexts() {
  const bundle = await rolldown({ input: join(web, "src/shared/i18n/texts.ts"), logLevel: "silent" });
  const { output } = await bundle.generate({ format: "esm" });
  const file = join(work, "texts.mjs");
  writeFileSync(file, output[0].code);
  return (await import(pathToFileURL(file).href)).texts;
}

/** English text -> the keys whose translation into `language` differs from it. */
function untranslatedIn(language) {
  const byEnglish = new Map();
  for (const [key, entry] of Object.entries(texts)) {
    const list = byEnglish.get(entry.en) ?? [];
    list.push({ key, same: entry[language] === entry.en });
    byEnglish.set(entry.en, list);
  }
  // A text that some key keeps as it is in this language (a loanword) is no finding.
  return new Map([...byEnglish].filter(([, keys]) => keys.every((k) => !k.same)).map(([en, keys]) => [en, keys.map((k) => k.key)]));
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), "velmorine-languages-"));
  texts = await loadTexts();
  server = await servePages();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Every label of the page: text nodes and labelling attributes, with where each was found. */
function labelsOf(page) {
  return page.evaluate(() => {
    // A name the user or the server gave (a table, a saved query) is marked translate="no".
    const skip = (el) => !el || el.closest("script, style, .monaco-editor, pre, code, textarea, [translate=no]");
    const where = (el) => `${el.tagName.toLowerCase()}${el.dataset.testid ? `[data-testid=${el.dataset.testid}]` : ""}${el.className && typeof el.className === "string" ? "." + el.className.split(" ")[0] : ""}`;
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      const node = walker.currentNode;
      if (skip(node.parentElement)) continue;
      const text = node.nodeValue.trim();
      if (text) found.push({ text, where: where(node.parentElement) });
    }
    for (const el of document.body.querySelectorAll("[title], [aria-label], [placeholder]")) {
      if (skip(el)) continue;
      for (const name of ["title", "aria-label", "placeholder"]) {
        const text = el.getAttribute(name)?.trim();
        if (text) found.push({ text, where: `${where(el)}@${name}` });
      }
    }
    return found;
  });
}

/**
 * Every text drawn broken where it must not be: a word of letters cut across
 * lines, or a text squeezed into a column narrower than three of its
 * characters (Chinese or Japanese one character a line). `within` limits the
 * search to the elements it selects.
 */
function badWrapsOf(page, within = "body") {
  return page.evaluate((within) => {
    const lines = (range) => {
      const tops = new Map();
      for (const r of range.getClientRects()) if (r.width > 0) tops.set(Math.round(r.top), Math.max(tops.get(Math.round(r.top)) ?? 0, r.width));
      return tops;
    };
    const found = [];
    for (const root of document.querySelectorAll(within)) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) {
        const node = walker.currentNode;
        const el = node.parentElement;
        const text = node.nodeValue;
        if (!text.trim() || !el || el.closest("script, style, .monaco-editor, pre, code, textarea, [translate=no]") || !el.getClientRects().length) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const whole = lines(range);
        if (whole.size < 2) continue;
        const em = parseFloat(getComputedStyle(el).fontSize);
        const where = `${el.tagName.toLowerCase()}${el.dataset.testid ? `[data-testid=${el.dataset.testid}]` : ""}${typeof el.className === "string" && el.className ? "." + el.className.split(" ")[0] : ""}`;
        if (Math.max(...whole.values()) < 3 * em) { found.push(`${where}: "${text.trim().slice(0, 40)}" on ${whole.size} lines of at most ${Math.round(Math.max(...whole.values()))} pixels`); continue; }
        for (const m of text.matchAll(/\p{L}{2,30}/gu)) {
          if (/[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u.test(m[0])) continue;
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          if (lines(range).size > 1) found.push(`${where}: the word "${m[0]}" cut across lines`);
        }
      }
    }
    return found;
  }, within);
}

const parts = (text) => [text, ...text.split(/\s+[-/|·]\s+/).filter((p) => p !== text)];

async function findings(context, language, path) {
  const page = await context.newPage();
  try {
    await page.goto(server.url + path);
    await page.getByTestId("window-title").waitFor();
    // The page settles: its first loads answer and the texts of their results are drawn.
    await page.waitForLoadState("networkidle");
    assert.equal(await page.evaluate(() => localStorage.getItem("language")), language);
    const english = untranslatedIn(language);
    const out = [];
    for (const { text, where } of await labelsOf(page)) {
      for (const part of parts(text)) {
        const keys = english.get(part);
        if (keys) out.push(`${path.split("?")[0]} ${where}: "${part}" (${keys.join(", ")})`);
      }
    }
    for (const wrap of await badWrapsOf(page)) out.push(`${path.split("?")[0]} wraps badly: ${wrap}`);
    return [...new Set(out)];
  } finally {
    await page.close();
  }
}

/**
 * The findings of every page in the language. Pages load three at a time: each
 * holds an event stream open, and the browser allows six connections a server.
 */
async function walk(language) {
  const context = await newContext(browser, { width: 1200, height: 800 });
  await context.addInitScript((l) => localStorage.setItem("language", l), language);
  try {
    const found = [];
    for (let i = 0; i < PAGES.length; i += 3) {
      found.push(...(await Promise.all(PAGES.slice(i, i + 3).map((path) => findings(context, language, path)))).flat());
    }
    return found;
  } finally {
    await context.close();
  }
}

describe("interface languages", () => {
  for (const language of LANGUAGES) {
    test(`every page in ${language} shows no English label the text table translates`, onStub, async () => {
      assert.deepEqual(await walk(language), []);
    });
  }

  test("the walk finds an English label: the table's English texts shown in German are reported", onStub, async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.setContent(`<body><span>${texts.expiration.en}</span><button title="${texts.tool.en} - ${texts.allow.de}"></button><span>${texts.port.en}</span></body>`);
    const english = untranslatedIn("de");
    const seen = (await labelsOf(page)).flatMap(({ text }) => parts(text).filter((p) => english.has(p)));
    await context.close();
    // "Port" is the same word in German, so it is no finding.
    assert.deepEqual(seen, [texts.expiration.en, texts.tool.en]);
  });

  test("the walk finds a bad wrap: a label one character a line and a word cut, not text wrapped between words", onStub, async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.setContent(`<body style="font: 16px sans-serif">
      <span style="display: inline-block; width: 1em">${texts.update["zh-CN"]}</span>
      <div style="width: 5em; overflow-wrap: anywhere">Aktualisierungsserver</div>
      <div style="width: 12em">${texts.exportConnectionDesc.de}</div>
      <div style="width: 10em">${texts.exportConnectionDesc["zh-CN"]}</div></body>`);
    const found = await badWrapsOf(page);
    await context.close();
    assert.equal(found.length, 2, found.join("\n"));
    assert.match(found[0], /on 2 lines/);
    assert.match(found[1], /the word "Aktualisierungsserver" cut/);
  });
});

const suffix = `${process.pid}_${Date.now() % 100000}`;
const schema = `lang_${suffix}`;
const redisTag = `lang-${suffix}`;
const withPg = needs("the PostgreSQL peer");
const withRedis = needs("the Redis peer");
const pgRecord = (cid) => ({
  cid, name: `Languages ${cid}`,
  config: { type: "PostgreSQL", options: pgPeerOptions() },
});
const redisRecord = (cid) => ({
  cid, name: `Languages ${cid}`,
  config: { type: "Redis", options: {
    host: process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", port: Number(process.env.VELMORINE_REDIS_PORT ?? 6379), username: process.env.VELMORINE_REDIS_USER ?? null,
    password: process.env.VELMORINE_REDIS_PASSWORD ?? null, readonly: false, tls: { enabled: false, insecure: false, config: { cert: null, key: null, ca: null } }, proxy: null,
  } },
});

function run(program, args) {
  const r = spawnSync(program, args, { encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim();
}

// Its own database: other tests' keys live in others.
const REDIS_DB = "3";
const redisCli = (...args) => run("redis-cli", ["-h", process.env.VELMORINE_REDIS_HOST ?? "127.0.0.1", "-p", String(process.env.VELMORINE_REDIS_PORT),
  "--user", process.env.VELMORINE_REDIS_USER ?? "default", "--pass", process.env.VELMORINE_REDIS_PASSWORD ?? "", "--no-auth-warning", "-n", REDIS_DB, ...args]);

/** The labels of every native menu the page asked for since the last call, with their submenus. */
async function nativeMenuLabels(page) {
  const menus = await page.evaluate(() => { const m = window.__menus; window.__menus = []; return m; });
  const out = [];
  const walk = (items) => { for (const i of items ?? []) { if (i.label) out.push({ text: i.label, where: "native menu" }); walk(i.items); } };
  for (const m of menus) walk(m);
  return out;
}

/** A recorder of findings along a walk: `look(step)` reads the page and its native menus as they are now. */
function recorder(page, language) {
  const english = untranslatedIn(language);
  const found = new Set();
  return {
    found,
    async look(step) {
      await page.waitForTimeout(150);
      for (const { text, where } of [...(await labelsOf(page)), ...(await nativeMenuLabels(page))]) {
        for (const part of parts(text)) {
          const keys = english.get(part);
          if (keys) found.add(`${step} ${where}: "${part}" (${keys.join(", ")})`);
        }
      }
      for (const wrap of await badWrapsOf(page)) found.add(`${step} wraps badly: ${wrap}`);
    },
  };
}

async function realContext(language) {
  const context = await newContext(browser, { width: 1400, height: 900 });
  await context.addInitScript((l) => localStorage.setItem("language", l), language);
  await answerNativeShell(context);
  return context;
}

// The entries of the SQL editor's menu that run, format and minify.
const EDITOR_MENU = ["runCurrentStatement", "runAllStatement", "formatSQL", "minifySQL"];

/** The language as the settings window's picker sets it: stored, then every window told; waits until the sidebar reads it. */
async function chooseLanguage(page, language) {
  await page.evaluate((l) => { localStorage.setItem("language", l); window.__VELMORINE_IPC__.emit("refresh-translation", null); }, language);
  await page.getByRole("button", { name: texts.newQuery[language], exact: true }).first().waitFor({ timeout: 10_000 });
}

const answerMenu = (page, path) => page.evaluate((p) => { window.__menuAnswer = p; }, path);
const press = async (page, key) => { await page.keyboard.press(key); await page.waitForTimeout(100); };

/** The database window of the PostgreSQL peer: tabs of every kind, their popovers, menus, dialogs and message boxes. */
async function walkSqlWindow(language) {
  const tr = (key) => texts[key][language];
  const context = await realContext(language);
  const page = await context.newPage();
  const { found, look } = recorder(page, language);
  try {
    await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(pgRecord(`lang-${language}-${suffix}`)))}`);
    await page.getByTestId("schema-name").waitFor({ timeout: 20_000 });
    await page.locator(".ws-schema-picker select").selectOption(schema);
    await page.locator("[data-table=orders]").waitFor();
    await look("workspace");
    const panel = page.locator(".ws-tab-panel:not([hidden])");

    // The table tab and each of its popovers.
    await page.locator("[data-table=orders]").click();
    await panel.getByTestId("grid-footer").waitFor({ timeout: 20_000 });
    await look("table tab");
    for (const id of ["table-sort", "table-columns", "table-view-sql", "pager-range", "grid-export"]) {
      await panel.getByTestId(id).click();
      await look(`table tab ${id}`);
      await press(page, "Escape");
    }
    // The cell's native menu (with its submenus) and the column header's.
    await answerMenu(page, null);
    const grid = await panel.locator(".result-grid-scroller").boundingBox();
    await page.mouse.click(grid.x + 56 + 70, grid.y + 16, { button: "right" });
    await page.waitForFunction(() => window.__menus.length > 0);
    await look("cell menu");
    await panel.getByTestId("table-row-editor").click();
    await look("row editor");
    // A field with a value offers "Clear" and the raw toggle.
    await panel.getByTestId("row-field-text").first().fill("1");
    await panel.getByTestId("raw-toggle").first().waitFor();
    await look("row editor with a value");
    await panel.getByTestId("row-view-sql").click();
    await look("row editor sql");
    await press(page, "Escape");
    await panel.getByTestId("table-row-editor").click();

    // The test-data dialog, with a bound that does not read.
    await panel.getByRole("button", { name: tr("dataGeneration"), exact: true }).click();
    await page.getByTestId("data-generation").waitFor();
    await page.getByTestId("dg-rows").fill("x");
    await look("test-data dialog");
    await press(page, "Escape");
    await page.getByTestId("data-generation").waitFor({ state: "detached" });

    // The table's menu and the confirmation of each way to empty or drop it.
    for (const kind of ["dropKind", "truncateKind", "deleteKind"]) {
      await answerMenu(page, [tr("delete"), tr(kind)]);
      await page.locator("[data-table=orders]").click({ button: "right" });
      await page.locator(".messagebox-title").waitFor();
      await look(`table menu ${kind}`);
      await page.getByRole("button", { name: tr("cancel"), exact: true }).click();
      await page.locator(".messagebox-title").waitFor({ state: "detached" });
    }

    // The structure editor and its preview.
    await answerMenu(page, [tr("editTable")]);
    await page.locator("[data-table=orders]").click({ button: "right" });
    await panel.getByTestId("preview").waitFor({ timeout: 20_000 });
    await look("structure editor");
    await panel.getByTestId("preview").click();
    await look("structure preview");
    await press(page, "Escape");

    // The schema menu's tabs.
    for (const [key, testId] of [["functionManager", "function-manager"], ["triggerManager", "trigger-manager"], ["extensionManager", "extension-manager"], ["schemaManager", null], ["dashboard", "dashboard"]]) {
      await answerMenu(page, [tr(key)]);
      await page.locator(".ws-schema-section button[aria-label]").filter({ hasText: "⋯" }).first().click();
      if (testId) await page.getByTestId(testId).waitFor({ timeout: 20_000 });
      // The tab draws its first loads (the event stream keeps the network busy for good).
      await page.waitForTimeout(500);
      await look(`schema menu ${key}`);
    }

    // A query tab, and the command search.
    await page.getByRole("button", { name: tr("newQuery") }).first().click();
    await page.getByTestId("query-history").waitFor({ timeout: 20_000 });
    await look("query tab");
    await page.getByTestId("query-history").click();
    await look("query history");
    await press(page, "Escape");

    // The SQL editor's own menu: its run, format and minify entries in the
    // language, and in another one once the language changes (no reload).
    const other = language === "de" ? "ja" : "de";
    for (const shownIn of [language, other]) {
      if (shownIn !== language) await chooseLanguage(page, shownIn);
      await answerMenu(page, null);
      await panel.locator(".monaco-editor .view-lines").click({ button: "right" });
      await page.waitForFunction(() => window.__menus.length > 0);
      const labels = await page.evaluate(() => window.__menus.at(-1).map((i) => i.label));
      for (const key of EDITOR_MENU) {
        if (!labels.includes(texts[key][shownIn])) found.add(`sql editor menu in ${shownIn}: no "${texts[key][shownIn]}" (${key}) among ${JSON.stringify(labels)}`);
      }
      if (shownIn === language) await look("sql editor menu");
    }
    await chooseLanguage(page, language);
    await page.keyboard.press("Control+p");
    await page.locator(".ws-command-input").waitFor();
    await look("command search");
    await press(page, "Escape");
  } finally {
    await page.screenshot({ path: join(web, "e2e-output", `languages-${language}-sql.png`) }).catch(() => undefined);
    await context.close();
  }
  return [...found];
}

/** The database window of the Redis peer: the key list, a key's detail and the console with its menus. */
async function walkKeyValueWindow(language) {
  const tr = (key) => texts[key][language];
  const context = await realContext(language);
  const page = await context.newPage();
  const { found, look } = recorder(page, language);
  try {
    await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(redisRecord(`lang-kv-${language}-${suffix}`)))}`);
    await page.getByTestId("namespace-name").waitFor({ timeout: 20_000 });
    await page.locator(".kv-key-list select").selectOption(REDIS_DB);
    await page.getByTestId("namespace-name").filter({ hasText: REDIS_DB }).waitFor();
    await page.locator(`[data-key="${redisTag}"]`).first().click({ timeout: 20_000 });
    await page.getByTestId("kv-detail").waitFor();
    await page.waitForTimeout(500);
    await look("key detail");
    await answerMenu(page, [tr("console")]);
    await page.locator(".kv-key-list button[aria-label]").filter({ hasText: "⋯" }).first().click();
    await page.getByTestId("kv-console").waitFor();
    await look("console");
    await page.getByRole("button", { name: tr("consoleHelp"), exact: true }).click();
    await look("console help");
    await press(page, "Escape");
    await page.getByTestId("kv-console-namespace").click();
    await look("console namespaces");
    await press(page, "Escape");
  } finally {
    await context.close();
  }
  return [...found];
}

/**
 * The settings window: About with the update check failed (the updater's
 * server is out of reach offline), a new AI provider's item menu (its Delete
 * taken, so nothing stays behind) and the built-in agent's item menu.
 */
async function walkSettingsWindow(language) {
  const tr = (key) => texts[key][language];
  const context = await realContext(language);
  const page = await context.newPage();
  const { found, look } = recorder(page, language);
  try {
    await page.goto(`${external}/settings.html?tab=general`);
    await page.getByTestId("update-row").getByRole("alert").waitFor({ timeout: 60_000 });
    await look("about with an update error");

    await page.goto(`${external}/settings.html?tab=providers`);
    await page.getByTestId("new-provider").waitFor();
    await page.getByTestId("new-provider").click();
    await look("new provider menu");
    await page.getByRole("menuitem").first().click();
    await page.getByTestId("provider-editor").waitFor();
    // The list may still be loading when the button shows; a new provider is
    // added once it has landed, so the list now holds it and the others.
    const providers = (await page.getByTestId("provider-item").count()) - 1;
    await look("provider editor");
    await answerMenu(page, [tr("delete")]);
    await page.getByTestId("provider-item").last().click({ button: "right" });
    await page.waitForFunction(() => window.__menus.length > 0);
    await look("provider item menu");
    await page.waitForFunction((n) => document.querySelectorAll("[data-testid=provider-item]").length === n, providers, { timeout: 10_000 })
      .catch(() => found.add(`provider item menu: "${tr("delete")}" did not delete the provider`));

    await page.goto(`${external}/settings.html?tab=agents`);
    await page.getByTestId("agent-item").first().waitFor();
    await answerMenu(page, null);
    await page.getByTestId("agent-item").first().click({ button: "right" });
    await page.waitForFunction(() => window.__menus.length > 0);
    await look("agent item menu");
  } finally {
    await page.screenshot({ path: join(web, "e2e-output", `languages-${language}-settings.png`) }).catch(() => undefined);
    await context.close();
  }
  return [...found];
}

describe("interface languages on the real bridge", () => {
  before(() => {
    if (!withPg.skip) psql(`CREATE SCHEMA ${schema}; CREATE TABLE ${schema}.orders (id int PRIMARY KEY, note text); INSERT INTO ${schema}.orders VALUES (1, 'a');
      CREATE FUNCTION ${schema}.stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$;
      CREATE TRIGGER orders_stamp BEFORE INSERT ON ${schema}.orders FOR EACH ROW EXECUTE FUNCTION ${schema}.stamp();`);
    if (!withRedis.skip) redisCli("SET", redisTag, "value");
  });
  after(() => {
    if (!withPg.skip) psql(`DROP SCHEMA IF EXISTS ${schema} CASCADE;`);
    if (!withRedis.skip) redisCli("DEL", redisTag);
  });
  for (const language of LANGUAGES) {
    test(`a PostgreSQL database window in ${language}: every tab kind, popover, menu and message box shows no English label the table translates`, withPg, async () => {
      assert.deepEqual(await walkSqlWindow(language), []);
    });
    test(`the settings window in ${language}: About with an update error, the AI providers' and agents' item menus show no English label and no word cut across lines`, needs(), async () => {
      assert.deepEqual(await walkSettingsWindow(language), []);
    });
    test(`a Redis database window in ${language}: the key detail and the console with its menus show no English label the table translates`, withRedis, async () => {
      assert.deepEqual(await walkKeyValueWindow(language), []);
    });
  }
});
