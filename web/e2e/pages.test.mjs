// Browser tests: the built pages in Debian's Chromium, driven by playwright-core.
// By default they run against e2e/server.mjs (web/dist plus a stub bridge);
// VELMORINE_WEB_BASE_URL points them at another server, such as the shell's
// loopback bridge, and then the tests that need the stub's controls are skipped.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { TEST_CONNECTION } from "./server.mjs";
import { launchProfile, output, servePages, watchedPage, web } from "./support/browser.mjs";
import { external } from "./support/peers.mjs";
import { pgPeerOptions } from "./support/pg-peer.mjs";
import { until } from "./support/until.mjs";

const dist = join(web, "dist");
const stubOnly = { skip: external ? "needs the stub bridge's controls" : false };

let server;
let base;
let profile;
let context;

before(async () => {
  server = await servePages();
  base = server.url;
  mkdirSync(output, { recursive: true });
  profile = await launchProfile({ viewport: { width: 960, height: 600 }, locale: "en-US" });
  context = profile.context;
});

after(async () => {
  await profile?.close();
  await server?.close();
});

/** Opens a page and collects what must never happen: script errors and CSP refusals. */
async function open(path) {
  const { page, problems } = await watchedPage(context, {
    console: (m) => {
      if (/Failed to load resource/.test(m.text())) return null; // reported with its address below
      return (m.type() === "error" || /Content Security Policy|Refused to/i.test(m.text())) && `console: ${m.text()}`;
    },
    response: (r) => {
      // A command's failure is a rejected call the page handles; only documents and assets must load.
      if (/\/__(ipc|stub)\//.test(r.url()) || r.url().endsWith("/favicon.ico")) return null;
      return r.status() >= 400 && `${r.status()}: ${r.url()}`;
    },
  });
  await page.goto(base + path);
  await page.getByTestId("window-title").waitFor();
  return { page, problems };
}

async function stub(path, init) {
  const res = await fetch(base + path, init);
  return res.headers.get("content-type")?.includes("json") ? res.json() : null;
}
const log = () => stub("/__stub/log");
const emitFromBackEnd = (event, payload) =>
  stub("/__stub/emit", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ event, payload }) });

async function bothListening(...labels) {
  if (external) return;
  await until(async () => {
    const clients = await stub("/__stub/clients");
    return labels.every((l) => clients.includes(l));
  }, `event streams of ${labels.join(", ")}`);
}

// Both servers take a database or backup window's connection record from the address.
const withConnection = `connection=${encodeURIComponent(JSON.stringify(TEST_CONNECTION))}`;
const pages = [
  { path: "/connections.html", label: "connections", title: "Velmorine" },
  { path: `/database.html?${withConnection}`, label: "database", title: TEST_CONNECTION.name },
  { path: "/settings.html", label: "settings", title: "Settings" },
  { path: `/backup.html?${withConnection}`, label: "backup", title: `Backup — ${TEST_CONNECTION.name}` },
];

describe("build", () => {
  test("dist holds the four documents, each with module scripts from files only", () => {
    for (const name of ["connections", "database", "settings", "backup"]) {
      const html = readFileSync(join(dist, `${name}.html`), "utf8");
      const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
      assert.equal(scripts.length, 1, `${name}: one entry module`);
      for (const [, attributes, body] of scripts) {
        assert.match(attributes, /type="module"/);
        assert.match(attributes, /src="\/assets\/[^"]+\.js"/);
        assert.equal(body.trim(), "", `${name}: no inline script`);
      }
      assert.ok(!/\son[a-z]+=/i.test(html), `${name}: no inline event handlers`);
      assert.match(html, /<body>\s*<div id="root" class="h-full bg-main"><\/div>\s*<\/body>/);
      assert.ok([...html.matchAll(/rel="stylesheet"/g)].length <= 2, `${name}: two style sheets at most`);
    }
  });
});

describe("page start-up", () => {
  for (const { path, label, title } of pages) {
    test(`${label} starts, shows its title and breaks no CSP rule`, async () => {
      const { page, problems } = await open(path);
      assert.equal(await page.getByTestId("window-title").innerText(), title);
      assert.equal(await page.title(), title);
      assert.equal(await page.locator("body > #root").count(), 1);
      if (!external) {
        const calls = (await log()).filter((c) => c.label === label);
        assert.ok(calls.some((c) => c.cmd === "shell:window_show"), "asks the shell to show the window");
        assert.ok(calls.some((c) => c.cmd === "shell:window_set_title" && c.args.title === title));
        if (label === "database") {
          assert.ok(calls.some((c) => c.cmd === "connect" && c.args.config.type === "PostgreSQL"));
          assert.ok(calls.some((c) => c.cmd === "get_storage" && c.args.key === "chatPanel" && c.args.cid === TEST_CONNECTION.cid));
        }
      }
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test("the settings page opens on its start tab, else on general", stubOnly, async () => {
    const { page } = await open("/settings.html?tab=providers");
    assert.equal(await page.locator("main").getAttribute("data-active-tab"), "providers");
    await page.goto(base + "/settings.html");
    await page.getByTestId("window-title").waitFor();
    assert.equal(await page.locator("main").getAttribute("data-active-tab"), "general");
    await page.close();
  });

  test("an item created while its list still loads stays in the list when the list's answer lands", stubOnly, async () => {
    const cases = [
      { tab: "providers", list: "provider_list", item: "provider-item", editor: "provider-editor",
        create: async (page) => { await page.getByTestId("new-provider").click(); await page.getByRole("menuitem", { name: "OpenAI Compatible" }).click(); } },
      { tab: "agents", list: "agent_list", item: "agent-item", editor: "agent-editor", create: (page) => page.getByTestId("new-agent").click() },
    ];
    for (const c of cases) {
      const { page, problems } = await open(`/settings.html?tab=${c.tab}`);
      const before = await page.getByTestId(c.item).count();
      let release;
      const held = new Promise((r) => { release = r; });
      // The list is read at once and its answer held back: the answer is the list from before the creation.
      await page.route(`**/__stub/invoke/${c.list}`, async (route) => { const response = await route.fetch(); await held; await route.fulfill({ response }); });
      await page.reload();
      await page.getByTestId("window-title").waitFor();
      await c.create(page);
      await page.waitForTimeout(300); // the creation, were it not waiting for the list
      release();
      await page.getByTestId(c.editor).waitFor();
      await until(async () => (await page.getByTestId(c.item).count()) === before + 1, `${c.tab}: the created item is listed`);
      await page.waitForTimeout(300);
      assert.equal(await page.getByTestId(c.item).count(), before + 1, `${c.tab}: the created item stays`);
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test("a failed connect is shown in place with a way to reconnect", stubOnly, async () => {
    const broken = JSON.stringify({ ...TEST_CONNECTION, config: { type: "Broken" } });
    const { page } = await open(`/database.html?connection=${encodeURIComponent(broken)}`);
    await page.getByRole("alert").filter({ hasText: "Connection refused" }).waitFor();
    await page.getByRole("button", { name: "Reconnect" }).click();
    await page.getByRole("alert").filter({ hasText: "Connection refused" }).waitFor();
    await page.close();
  });
});

describe("shared surfaces", () => {
  test("a failed command shows an error box that Escape closes", stubOnly, async () => {
    const { page } = await open("/connections.html");
    await page.getByText("Local Postgres").dblclick();
    assert.ok((await log()).some((c) => c.cmd === "new_database_window" && c.args.closeConnectionsWindow === true
      && c.args.reopenIfExists === true && c.args.connection.cid === TEST_CONNECTION.cid));
    await page.getByText("Cache").dblclick();
    const box = page.getByRole("alertdialog");
    await box.waitFor();
    assert.equal(await box.locator("#messagebox-title").innerText(), "Error");
    assert.match(await box.innerText(), /Window open failed/);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Ok");
    await page.keyboard.press("Escape");
    await box.waitFor({ state: "detached" });
    await page.close();
  });

  test("the first page runs the update check once and shows the badge", stubOnly, async () => {
    await stub("/__stub/reset", { method: "POST" });
    const first = await open("/connections.html?label=update-1");
    await first.page.getByTestId("update-badge").waitFor();
    const second = await open(`/database.html?label=update-2&${withConnection}`);
    await second.page.getByTestId("update-badge").waitFor();
    const calls = await log();
    assert.equal(calls.filter((c) => c.cmd === "shell:updater_check").length, 1);
    assert.ok(calls.some((c) => c.label === "update-1" && c.cmd === "set_app_update_available" && c.args.available === true));
    await first.page.close();
    await second.page.close();
  });

  test("presses on the empty page body never move the window; the title bar and the logo do", stubOnly, async () => {
    const { page } = await open(`/database.html?label=drag&${withConnection}`);
    await page.getByTestId("empty-logo").waitFor();
    const drags = async () => (await log()).filter((c) => c.label === "drag" && c.cmd === "shell:window_start_dragging").length;
    const viewport = page.viewportSize();
    for (const [x, y] of [[24, viewport.height - 24], [viewport.width / 2, viewport.height - 40], [viewport.width - 24, 120]]) {
      await page.mouse.click(x, y);
    }
    try {
      await page.locator("main").click({ position: { x: 5, y: 5 } });
      await new Promise((r) => setTimeout(r, 300));
      assert.equal(await drags(), 0, "a press on the page body starts no window move");
      await page.locator(".titlebar-left").click();
      await until(async () => (await drags()) === 1, "a drag from the title bar");
      await page.getByTestId("empty-logo").click();
      await until(async () => (await drags()) === 2, "a drag from the empty-state logo");
    } finally {
      await page.close(); // an open page keeps one of the browser's few connections to the server
    }
  });

  test("Ctrl+N asks for the connections window", stubOnly, async () => {
    const { page } = await open("/settings.html?label=shortcuts");
    await page.keyboard.press("Control+n");
    await until(async () => (await log()).some((c) => c.label === "shortcuts" && c.cmd === "show_connections_window"), "show_connections_window");
    await page.keyboard.press("Control+w");
    await until(async () => (await log()).some((c) => c.label === "shortcuts" && c.cmd === "shell:window_close"), "shell:window_close");
    await page.close();
  });
});

describe("look", () => {
  test("every page in light and dark, with the palette's background", async () => {
    const { page } = await open("/connections.html");
    for (const { path, label } of pages) {
      await page.goto(base + path);
      await page.getByTestId("window-title").waitFor();
      for (const [scheme, background] of [["light", "rgb(255, 255, 255)"], ["dark", "rgb(17, 17, 17)"]]) {
        await page.emulateMedia({ colorScheme: scheme });
        assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), background, `${label} ${scheme}`);
        await page.screenshot({ path: join(output, `${label}-${scheme}.png`) });
      }
    }
    await page.close();
  });
});

describe("settings shared between windows", () => {
  test("a language chosen in settings redraws every open window through refresh-translation", async () => {
    const connections = await open("/connections.html");
    const database = await open(`/database.html?${withConnection}`);
    const backup = await open(`/backup.html?${withConnection}`);
    const settings = await open("/settings.html");
    await bothListening("connections", "database", "backup", "settings");
    const expected = { de: "Einstellungen", en: "Settings", "fr-FR": "Paramètres", "zh-CN": "设置", ja: "設定" };
    const newConnection = { de: "Neue Verbindung", en: "New Connection", "fr-FR": "Nouvelle connexion", "zh-CN": "新建连接", ja: "新しい接続" };
    const backupWord = { de: "Sicherung", en: "Backup", "fr-FR": "Sauvegarde", "zh-CN": "备份", ja: "バックアップ" };
    // The database window shows its saved-query list once connected, or its Reconnect button when the connect failed.
    const query = { de: "Abfrage", en: "Query", "fr-FR": "Requête", "zh-CN": "查询", ja: "クエリ" };
    const reconnect = { de: "Erneut verbinden", en: "Reconnect", "fr-FR": "Se reconnecter", "zh-CN": "重新连接", ja: "再接続" };
    for (const [language, text] of Object.entries(expected)) {
      await settings.page.getByTestId("language").selectOption(language);
      await settings.page.getByTestId("window-title").filter({ hasText: text }).waitFor();
      await connections.page.getByRole("button", { name: newConnection[language], exact: true }).waitFor();
      await database.page.locator(".ws-list-title", { hasText: query[language] })
        .or(database.page.getByRole("button", { name: reconnect[language], exact: true })).first().waitFor();
      await backup.page.getByTestId("window-title").filter({ hasText: `${backupWord[language]} — ${TEST_CONNECTION.name}` }).waitFor();
      await backup.page.getByRole("button", { name: backupWord[language], exact: true }).waitFor();
      for (const p of [connections.page, database.page, backup.page]) {
        assert.equal(await p.evaluate(() => localStorage.getItem("language")), language);
      }
    }
    await settings.page.getByTestId("language").selectOption("en");
    // Back to English everywhere before the next test opens its pages: local storage
    // reaches other renderers a moment after the write.
    await connections.page.getByRole("button", { name: newConnection.en, exact: true }).waitFor();
    await connections.page.waitForFunction(() => localStorage.getItem("language") === "en");
    if (!external) {
      await until(async () => (await log()).filter((c) => c.cmd === "emit" && c.args.event === "refresh-translation").length >= 6,
        "six refresh-translation events");
    }
    assert.deepEqual([...connections.problems, ...database.problems, ...backup.problems, ...settings.problems], []);
    for (const p of [connections.page, database.page, backup.page, settings.page]) await p.close();
  });

  test("the appearance buttons send set_theme and show the stored theme", async () => {
    const { page } = await open("/settings.html");
    await page.locator('[data-theme-option="dark"]').click();
    await page.locator('[data-theme-option="dark"][aria-checked="true"]').waitFor();
    if (!external) assert.ok((await log()).some((c) => c.cmd === "set_theme" && c.args.theme === "dark"));
    await page.reload();
    await page.locator('[data-theme-option="dark"][aria-checked="true"]').waitFor();
    await page.locator('[data-theme-option="auto"]').click();
    await page.locator('[data-theme-option="auto"][aria-checked="true"]').waitFor();
    await page.close();
  });

  test("zoom is stored, applied to every web view, and restored by a page's start-up", stubOnly, async () => {
    const { page } = await open("/settings.html");
    await page.getByRole("button", { name: "Zoom In" }).click();
    await page.getByTestId("zoom-value").filter({ hasText: "110%" }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("zoom")), "110");
    assert.ok((await log()).some((c) => c.label === "settings" && c.cmd === "shell:set_zoom" && c.args.factor === 1.1));
    const other = await open("/connections.html?label=zoomed");
    assert.ok((await log()).some((c) => c.label === "zoomed" && c.cmd === "shell:set_zoom" && c.args.factor === 1.1));
    await page.getByRole("button", { name: "Zoom Out" }).click();
    await page.getByTestId("zoom-value").filter({ hasText: "100%" }).waitFor();
    const plain = await open("/connections.html?label=unzoomed");
    assert.ok(!(await log()).some((c) => c.label === "unzoomed" && c.cmd === "shell:set_zoom"), "100 % makes no zoom call");
    for (const p of [page, other.page, plain.page]) await p.close();
  });

  test("events from the back end: switch-settings-tab and refresh-connections", stubOnly, async () => {
    const settings = await open("/settings.html");
    const connections = await open("/connections.html");
    await bothListening("connections", "settings");
    await emitFromBackEnd("switch-settings-tab", "table");
    await settings.page.locator('main[data-active-tab="table"]').waitFor();
    const before = (await log()).filter((c) => c.label === "connections" && c.cmd === "connection_list").length;
    await emitFromBackEnd("refresh-connections", null);
    await until(async () => (await log()).filter((c) => c.label === "connections" && c.cmd === "connection_list").length > before,
      "the connection list to reload");
    await settings.page.close();
    await connections.page.close();
  });
});

describe("reply decoder", () => {
  test("the built worker decodes a packed sql_query reply under the page's CSP", stubOnly, async () => {
    const worker = readdirSync(join(dist, "assets")).find((f) => /^worker-.*\.js$/.test(f));
    assert.ok(worker, "the build emits the decoder worker as its own asset");
    const { page, problems } = await open(`/database.html?${withConnection}`);
    const result = await page.evaluate(async (workerUrl) => {
      const reply = await window.__VELMORINE_IPC__.invoke("sql_query", { sql: "select 7 as id" });
      const w = new Worker(workerUrl, { type: "module" });
      const answer = await new Promise((resolve) => {
        w.onmessage = (e) => resolve(e.data);
        w.postMessage({ id: 1, data: reply }, [reply]);
      });
      const bad = await new Promise((resolve) => {
        w.onmessage = (e) => resolve(e.data);
        w.postMessage({ id: 2, data: new Uint8Array([42]).buffer });
      });
      w.terminate();
      const d = answer.data;
      return {
        transferred: reply.byteLength === 0,
        id: answer.id,
        columns: d.columns,
        rows: d.rows,
        rowsAffectedType: typeof d.rows_affected,
        rowsAffected: String(d.rows_affected),
        duration: d.duration,
        bad,
      };
    }, `/assets/${worker}`);
    assert.deepEqual(result, {
      transferred: true,
      id: 1,
      columns: [{ name: "id", datatype: "int4" }],
      rows: [[7]],
      rowsAffectedType: "bigint",
      rowsAffected: "1",
      duration: 3,
      bad: { id: 2, error: "invalid type '42'" },
    });
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("settings page", () => {
  test("editor keys are stored and announced; out-of-range stored values read clamped", async () => {
    const { page, problems } = await open("/settings.html?tab=editor");
    await page.evaluate(() => { localStorage.setItem("EditorFontSize", "40"); localStorage.setItem("EditorLineHeight", "abc"); });
    await page.reload();
    await page.getByTestId("window-title").waitFor();
    assert.equal(await page.getByTestId("font-size").inputValue(), "26");
    assert.equal(await page.getByTestId("line-height").inputValue(), "22");
    await page.getByTestId("font-size").fill("18");
    await page.getByTestId("word-wrap").selectOption("off");
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem("EditorFontSize"), localStorage.getItem("EditorWordWrap")]), ["18", "off"]);
    if (!external) {
      await until(async () => (await log()).filter((c) => c.cmd === "emit" && c.args.event === "refresh-editor-font-options").length >= 2,
        "refresh-editor-font-options for each change");
    }
    await page.getByRole("button", { name: "Show suggestions" }).click();
    await page.getByRole("option", { name: "JetBrains Mono" }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem("EditorFontFamily")), "JetBrains Mono");
    await page.evaluate(() => { for (const k of ["EditorFontSize", "EditorLineHeight", "EditorWordWrap", "EditorFontFamily"]) localStorage.removeItem(k); });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a broken transform pattern is reported half a second after the edit, and the box goes once it is fixed", async () => {
    const { page } = await open("/settings.html?tab=table");
    const rules = page.getByTestId("transform-rules");
    await rules.waitFor();
    while (await page.getByTestId("transform-rule").count()) await page.getByTestId("transform-rule").first().getByRole("button", { name: "Delete" }).click();
    await page.getByTestId("transform-add").click();
    await page.getByLabel("Table 1").fill("(");
    const box = rules.getByRole("alert");
    await box.waitFor();
    assert.match(await box.innerText(), /^#1 \[table\]: .+/);
    await page.getByLabel("Table 1").fill("orders");
    await box.waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Delete" }).click();
    await page.getByTestId("transform-add").waitFor();
    await page.close();
  });

  test("a rule list with a broken pattern is never stored and keeps its text; once fixed it is stored", async () => {
    const { page, problems } = await open("/settings.html?tab=table");
    const stored = () => page.evaluate(() => window.__VELMORINE_IPC__.invoke("get_storage", { cid: "", key: "column-transform" }))
      .then((text) => (text === null ? null : JSON.parse(text)));
    const storedAs = (want, what) => until(async () => JSON.stringify(await stored()) === JSON.stringify(want), what);
    const rules = page.getByTestId("transform-rules");
    await rules.waitFor();
    while (await page.getByTestId("transform-rule").count()) await page.getByTestId("transform-rule").first().getByRole("button", { name: "Delete" }).click();
    await page.getByTestId("transform-add").click();
    await page.getByLabel("Column 1").fill("_at$");
    const good = [{ table: "", column: "_at$", type: "MS_TO_UTC" }];
    await storedAs(good, "the valid list stored");
    // Broken within the save's second: neither this list nor the one before it is written.
    await page.getByLabel("Column 1").fill("_at$x");
    await page.getByLabel("Table 1").fill("(");
    await rules.getByRole("alert").waitFor();
    await page.waitForTimeout(1500);
    assert.deepEqual(await stored(), good);
    assert.equal(await page.getByLabel("Table 1").inputValue(), "(");
    // Another tab and back: the field still holds what was typed, not the stored list.
    await page.locator('[data-tab="general"]').click();
    await page.locator('[data-tab="table"]').click();
    assert.equal(await page.getByLabel("Table 1").inputValue(), "(");
    assert.equal(await page.getByLabel("Column 1").inputValue(), "_at$x");
    await page.getByLabel("Table 1").fill("^orders$");
    await storedAs([{ table: "^orders$", column: "_at$x", type: "MS_TO_UTC" }], "the fixed list stored");
    await rules.getByRole("alert").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Delete" }).click();
    await storedAs([], "the emptied list stored");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("keyboard shortcuts are listed by section; the update row offers the portable download", stubOnly, async () => {
    const { page } = await open("/settings.html?tab=keyboard-shortcuts");
    const sections = await page.getByTestId("shortcut-section").locator(".section-title").allInnerTexts();
    assert.deepEqual(sections, ["General", "Tab", "AI Assistant", "Table", "Query", "Edit Table",
      "Schema Manager / Function Manager / Trigger Manager / Extension Manager", "Console"]);
    assert.deepEqual(await page.locator(".row", { hasText: "Tool - Allow" }).locator("kbd").allInnerTexts(), ["Ctrl", "Enter"]);
    assert.deepEqual(await page.locator(".row", { hasText: "Previous Page / Next Page" }).locator("kbd").allInnerTexts(), ["Ctrl", "←", "Ctrl", "→"]);
    await page.locator('[data-tab="general"]').click();
    await page.getByRole("button", { name: "Install Now" }).click();
    const box = page.getByRole("alertdialog");
    await box.waitFor();
    assert.equal(await box.locator("#messagebox-title").innerText(), "Install Update");
    assert.match(await box.innerText(), /does not support automatic updates for portable versions/);
    assert.ok(!(await log()).some((c) => c.cmd === "shell:updater_download_and_install"), "a portable build installs nothing");
    assert.equal(await page.getByTestId("app-version").innerText(), "Velmorine v3.1.5 2026-07-22");
    await page.close();
  });
});

describe("backup page", () => {
  const named = (name, type = "PostgreSQL", options = {}) =>
    `connection=${encodeURIComponent(JSON.stringify({ ...TEST_CONNECTION, name, config: { type, options } }))}`;
  const backupEvent = (id, payload) => emitFromBackEnd(`backup-task-${id}`, payload);
  const logLines = (page) => page.getByTestId("backup-log").locator(".backup-log-line").evaluateAll((lines) =>
    lines.map((l) => [l.classList[1], l.querySelector(".backup-log-text").textContent.replace(/^\d\d:\d\d:\d\d\.\d{3} - /, "")]));

  test("a run shows the live log and the progress, and Cancel asks the back end to stop it", stubOnly, async () => {
    await stub("/__stub/reset", { method: "POST" });
    await stub("/__stub/invoke/set_storage", { method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ cid: TEST_CONNECTION.cid, key: "backup:command", value: JSON.stringify("/opt/pg/bin/pg_dump") }) });
    const { page, problems } = await open(`/backup.html?label=backup-run&${named("prod/eu: main")}`);
    assert.equal(await page.getByLabel("Command").inputValue(), "/opt/pg/bin/pg_dump");
    await page.getByTestId("backup-preview").filter({ hasText: "/opt/pg/bin/pg_dump --host localhost --port 5432" }).waitFor();
    assert.deepEqual(await logLines(page), [["info", "Ready to backup..."], ["info", ""], ["info", ""]]);

    // Tags: pieces split at spaces, each once; the preview is asked again with them.
    await page.getByLabel("Schema", { exact: true }).fill("a  b a");
    await page.getByLabel("Schema", { exact: true }).press("Enter");
    await page.getByRole("button", { name: "--clean" }).click();
    await until(async () => (await log()).some((c) => c.label === "backup-run" && c.cmd === "backup_command_preview"
      && JSON.stringify(c.args.config.options.schemas) === '["a","b"]' && c.args.config.options.flags[0] === "--clean"), "a preview with the tags and the flag");

    await page.getByRole("button", { name: "Backup", exact: true }).click();
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    const started = (await log()).find((c) => c.label === "backup-run" && c.cmd === "start_backup");
    assert.match(started.args.path, /^~\/Downloads\/prod_eu_ main_\d{8}_\d{6}\.sql$/, "the name cannot add folders to the path");
    assert.equal(started.args.config.type, "PostgreSQL");
    assert.equal(started.args.config.options.pg_dump_path, "/opt/pg/bin/pg_dump");
    assert.equal(started.args.config.options.port, "5432");

    await backupEvent(0, { type: "stdout", value: 1500 });
    await page.getByTestId("backup-progress").filter({ hasText: "1.5 KB" }).waitFor();
    await backupEvent(0, { type: "stderr", value: 'pg_dump: dumping contents of table "public.orders"\n' });
    await page.getByTestId("backup-log").getByText('Stderr: pg_dump: dumping contents of table "public.orders"').waitFor();
    await page.getByRole("button", { name: "Cancel" }).click();
    await until(async () => (await log()).some((c) => c.label === "backup-run" && c.cmd === "cancel_backup" && c.args.id === 0), "cancel_backup with the task id");
    await backupEvent(0, { type: "exitwithkill" });
    await page.getByRole("button", { name: "Backup", exact: true }).waitFor();
    assert.deepEqual(await logLines(page), [
      ["info", "Running: /opt/pg/bin/pg_dump --host localhost --port 5432"],
      ["error", 'Stderr: pg_dump: dumping contents of table "public.orders"'],
      ["error", "Exit with kill"],
    ]);

    // A second run with a typed path: its own task id; an exit code after the end of the output still shows.
    await page.getByTestId("backup-path").fill("/srv/dumps/{name}-{name}.sql");
    await until(async () => (await log()).some((c) => c.cmd === "set_storage" && c.args.key === "backup-path"
      && c.args.value === JSON.stringify("/srv/dumps/{name}-{name}.sql")), "the path stored");
    await page.getByRole("button", { name: "Backup", exact: true }).click();
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    await backupEvent(0, { type: "exit", value: 0 }); // the first run's task: no longer followed
    await backupEvent(1, { type: "stdoutcompleted" });
    await page.getByRole("button", { name: "Backup", exact: true }).waitFor();
    await backupEvent(1, { type: "exit", value: 1 });
    await page.getByTestId("backup-log").getByText("Exit code: 1").waitFor();
    assert.deepEqual((await logLines(page)).slice(1), [
      ["success", "Backup completed: /srv/dumps/prod_eu_ main-prod_eu_ main.sql"],
      ["error", "Exit code: 1"],
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a failed start is a red log line; kinds without a dump tool say so", stubOnly, async () => {
    await stub("/__stub/reset", { method: "POST" }); // the tool path stored by the test before
    const { page } = await open(`/backup.html?label=backup-broken&${named("x", "Redis", { host: "cache" })}`);
    await page.getByTestId("backup-preview").filter({ hasText: "redis-cli --host cache --port 6379" }).waitFor();
    await page.getByLabel("Command").fill("missing-tool");
    await page.getByTestId("backup-preview").filter({ hasText: "missing-tool --host cache" }).waitFor();
    await page.getByRole("button", { name: "Backup", exact: true }).click();
    await page.getByTestId("backup-log").getByText(/^.* - Failed to run command: Os \{ code: 2, kind: NotFound/).waitFor();
    assert.equal(await page.getByRole("button", { name: "Backup", exact: true }).isEnabled(), true);
    // SQLite: the picker connects, lists and closes; with every table unpicked there is nothing to back up.
    await page.goto(`${base}/backup.html?label=backup-sqlite&${named("s", "SQLite", { path: "/data/s.db" })}`);
    const chip = page.getByTestId("table-picker").getByRole("button", { name: "1", exact: true });
    await chip.waitFor();
    const calls = (await log()).filter((c) => c.label === "backup-sqlite").map((c) => c.cmd);
    assert.ok(calls.indexOf("connect") < calls.indexOf("sql_select") && calls.indexOf("sql_select") < calls.lastIndexOf("close"), calls.join(" "));
    assert.equal(await chip.getAttribute("aria-pressed"), "true");
    await chip.click();
    assert.equal(await chip.getAttribute("aria-pressed"), "false");
    assert.equal(await page.getByRole("button", { name: "Backup", exact: true }).isDisabled(), true);
    await chip.click();
    assert.equal(await page.getByRole("checkbox", { name: "Select All" }).isChecked(), true);
    assert.equal(await page.getByRole("button", { name: "Backup", exact: true }).isEnabled(), true);
    await page.goto(`${base}/backup.html?label=backup-maria&${named("m", "MariaDB")}`);
    await page.getByText("The 'MariaDB' database is not currently supported for backup.").waitFor();
    await page.close();
  });
  // The backup window's default and minimum size (app/core/src/windows.cpp); PostgreSQL has the longest form.
  const WINDOW_SIZES = [[560, 640], [520, 420]];

  test("at the window's default and minimum size the path, command line, log and progress show without scrolling", stubOnly, async () => {
    await stub("/__stub/reset", { method: "POST" });
    const { page, problems } = await open(`/backup.html?label=backup-size&${named("sized")}`);
    const inView = async (locator, height, what) => {
      const box = await locator.boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= height, `${what} in a window ${height} high: ${JSON.stringify(box)}`);
    };
    try {
      await page.getByTestId("backup-preview").filter({ hasText: "pg_dump --host localhost" }).waitFor();
      for (const [width, height] of WINDOW_SIZES) {
        await page.setViewportSize({ width, height });
        for (const id of ["backup-path", "backup-preview", "backup-log"]) await inView(page.getByTestId(id), height, id);
        await inView(page.getByRole("button", { name: "Backup", exact: true }), height, "the Backup button");
        assert.equal(await page.evaluate(() => document.scrollingElement.scrollHeight <= window.innerHeight), true, "the page itself never scrolls");
        await page.screenshot({ path: join(output, `backup-${width}x${height}.png`) });
      }
      await page.getByRole("button", { name: "Backup", exact: true }).click();
      await page.getByRole("button", { name: "Cancel" }).waitFor();
      await backupEvent(0, { type: "stdout", value: 15000 });
      await page.getByTestId("backup-progress").filter({ hasText: "15 KB" }).waitFor();
      await inView(page.getByTestId("backup-progress"), WINDOW_SIZES.at(-1)[1], "the progress");
      await inView(page.getByTestId("backup-log").getByText(/Running: pg_dump/), WINDOW_SIZES.at(-1)[1], "the log's first line");
      await backupEvent(0, { type: "exit", value: 0 });
      await page.getByRole("button", { name: "Backup", exact: true }).waitFor();
      assert.deepEqual(problems, []);
    } finally {
      await page.close();
    }
  });

  test("the file's extension follows the dump's format", stubOnly, async () => {
    await stub("/__stub/reset", { method: "POST" });
    const { page } = await open(`/backup.html?label=backup-format&${named("fmt")}`);
    try {
      const format = page.getByLabel("Format", { exact: true });
      const path = page.getByTestId("backup-path");
      assert.equal(await path.getAttribute("placeholder"), "~/Downloads/{name}_{datetime}.sql");
      await format.selectOption("Custom");
      assert.equal(await path.getAttribute("placeholder"), "~/Downloads/{name}_{datetime}.dump");
      await format.selectOption("Tar");
      assert.equal(await path.getAttribute("placeholder"), "~/Downloads/{name}_{datetime}.tar");
      await page.getByRole("button", { name: "Backup", exact: true }).click();
      await page.getByRole("button", { name: "Cancel" }).waitFor();
      const started = (await log()).find((c) => c.label === "backup-format" && c.cmd === "start_backup");
      assert.match(started.args.path, /^~\/Downloads\/fmt_\d{8}_\d{6}\.tar$/);
      assert.equal(started.args.config.options.format, "Tar");
      await backupEvent(0, { type: "exitwithkill" });
      // A path made of the page's own pattern takes the extension along; a file name of the user's own stays.
      await path.fill("/srv/dumps/{name}_{datetime}.tar");
      await format.selectOption("Plain");
      assert.equal(await path.inputValue(), "/srv/dumps/{name}_{datetime}.sql");
      await path.fill("/srv/dumps/nightly.sql");
      await format.selectOption("Custom");
      assert.equal(await path.inputValue(), "/srv/dumps/nightly.sql");
    } finally {
      await page.close();
    }
  });

  test("every label of the form is in the window's language; a dump format is a noun", stubOnly, async () => {
    await stub("/__stub/reset", { method: "POST" });
    const { page } = await open(`/backup.html?label=backup-de&${named("de")}`);
    try {
      await page.evaluate(() => localStorage.setItem("language", "de"));
      await page.reload();
      await page.getByTestId("window-title").filter({ hasText: "Sicherung — de" }).waitFor();
      // The form is drawn once the connection's record has been read, after the title.
      await page.locator(".backup-label").last().filter({ hasText: "Option" }).waitFor();
      assert.deepEqual(await page.locator(".backup-label").allInnerTexts(), ["Befehl", "Datenbank", "Format", "Anweisung", "Schema",
        "Schema ausschließen", "Tabelle", "Tabelle ausschließen", "Option"]);
      assert.deepEqual(await page.getByLabel("Format", { exact: true }).locator("option").allInnerTexts(), ["Klartext", "Eigenes Archiv", "Tar-Archiv"]);
      assert.deepEqual(await page.getByLabel("Anweisung", { exact: true }).locator("option").allInnerTexts(),
        ["Kopieren (COPY)", "Einfügen mit Spaltennamen", "Einfügen (INSERT)"]);
      await page.getByTestId("backup-log").getByText("Bereit zur Sicherung...").waitFor();
      await page.goto(`${base}/backup.html?label=backup-de-maria&${named("m", "MariaDB")}`);
      await page.getByText("Die Datenbank 'MariaDB' wird derzeit nicht für Sicherungen unterstützt.").waitFor();
    } finally {
      await page.evaluate(() => localStorage.setItem("language", "en"));
      await page.close();
    }
  });
});

describe("backup page on the real bridge", () => {
  // Without the loopback bridge there is nothing to run against; a missing peer is a failure where the peers are required.
  const requirePeers = process.env.VELMORINE_REQUIRE_PEERS === "1";
  const peer = Boolean(process.env.VELMORINE_PG_PORT);
  const skip = !external ? "needs the loopback bridge" : !peer && !requirePeers ? "needs the PostgreSQL peer" : false;
  const PG = {
    cid: `backup-test-${process.pid}`,
    name: "Backup peer",
    config: { type: "PostgreSQL", options: pgPeerOptions({ proxy: null }) },
  };
  const withPg = `connection=${encodeURIComponent(JSON.stringify(PG))}`;

  test("pg_dump backs up the PostgreSQL peer with the log visible and the file written; Cancel stops a long one",
    { skip }, async () => {
      assert.ok(peer, "VELMORINE_REQUIRE_PEERS=1 but the PostgreSQL peer is not running (VELMORINE_PG_PORT is unset)");
      const dir = mkdtempSync(join(tmpdir(), "velmorine-backup-"));
      const { page, problems } = await open(`/backup.html?${withPg}`);
      try {
        // The bridge must know every backup command: an unknown one is a failure, never a reason to skip.
        for (const [cmd, args] of [["cancel_backup", { id: 4294967295 }], ["backup_command_preview", { config: { type: "Redis" } }],
          ["start_backup", { path: "" }]]) {
          const answer = await page.evaluate(([c, a]) => window.__VELMORINE_IPC__.invoke(c, a).then(() => "ok", (e) => String(e)), [cmd, args]);
          assert.doesNotMatch(answer, /not found/i, `${cmd}: ${answer}`);
        }
        await page.getByTestId("backup-preview").filter({ hasText: "--no-password" }).waitFor();

        // A folder that does not exist is named before any tool runs.
        const missing = join(dir, "Downloads");
        await page.getByTestId("backup-path").fill(join(missing, "{name}.sql"));
        await page.getByRole("button", { name: "Backup", exact: true }).click();
        await page.getByTestId("backup-log").getByText(`The folder '${missing}' does not exist`).waitFor();
        assert.deepEqual(readdirSync(dir), []);

        await page.getByTestId("backup-path").fill(join(dir, "{name}.sql"));
        await page.getByRole("button", { name: "Backup", exact: true }).click();
        // The tool's exit and the end of its output are reported by separate activities, in either order.
        const file = join(dir, "Backup peer.sql");
        await page.getByTestId("backup-log").getByText("Exit code: 0").waitFor({ timeout: 60_000 });
        await page.getByTestId("backup-log").getByText(`Backup completed: ${file}`).waitFor();
        assert.match(readFileSync(file, "utf8"), /PostgreSQL database dump/);

        // A tool that keeps running until it is stopped: Cancel ends it with a kill, and the backup stays.
        const before = readFileSync(file, "utf8");
        const slow = join(dir, "slow-dump.sh");
        writeFileSync(slow, "#!/bin/sh\necho started\nexec sleep 600\n", { mode: 0o755 });
        await page.getByLabel("Command").fill(slow);
        await page.getByTestId("backup-preview").filter({ hasText: slow }).waitFor();
        await page.getByRole("button", { name: "Backup", exact: true }).click();
        await page.getByRole("button", { name: "Cancel" }).click({ timeout: 30_000 });
        await page.getByTestId("backup-log").getByText("Exit with kill").waitFor({ timeout: 30_000 });
        await page.getByRole("button", { name: "Backup", exact: true }).waitFor();
        assert.equal(readFileSync(file, "utf8"), before);
        assert.deepEqual(problems, []);
      } finally {
        await page.close();
        rmSync(dir, { recursive: true, force: true });
      }
    });
});
