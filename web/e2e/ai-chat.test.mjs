// The AI assistant in Chromium through the real loopback bridge, against the
// PostgreSQL peer and the scripted AI service of support/ai-server.mjs: a
// provider is configured on the settings page (its models listed from the
// service), then a chat calls runSQLQuery: the approval card, Allow gives the
// query card, Skip the denied output, Stop cancels, the chat survives a reload,
// a read-only connection refuses a write. Model images are never fetched.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { KEY, startAiServer } from "./support/ai-server.mjs";
import { launchBrowser, newContext, output, watchedPage } from "./support/browser.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { external, needs } from "./support/peers.mjs";
import { pgPeerOptions } from "./support/pg-peer.mjs";

const pg = process.env.VELMORINE_PG_PORT;
const withPeer = needs("the PostgreSQL peer");
const suffix = `${process.pid}_${Date.now() % 100000}`;

const connection = (cid, readonly = false) => ({
  cid, name: `Assistant ${cid}`,
  config: { type: "PostgreSQL", options: pgPeerOptions({ readonly }) },
});

let browser;
let context;
let ai;

before(async () => {
  if (!external || !pg) return;
  ai = await startAiServer();
  mkdirSync(output, { recursive: true });
  browser = await launchBrowser();
  context = await newContext(browser, { width: 1280, height: 760 });
  await answerNativeShell(context);
});

after(async () => {
  await browser?.close();
  await ai?.close();
});

async function open(path) {
  const { page, problems } = await watchedPage(context);
  await page.goto(`${external}/${path}`);
  return { page, problems };
}

async function openChat(record) {
  const { page, problems } = await open(`database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await page.getByTestId("window-title").waitFor();
  // Whether the panel is open is the workspace's (its code may still be coming when the page shows).
  if ((await page.locator("main[data-chat-panel]").getAttribute("data-chat-panel")) !== "open") await page.keyboard.press("Control+Shift+I");
  await page.getByTestId("chat-input").waitFor({ timeout: 20_000 });
  return { page, problems };
}

async function ask(page, text) {
  await page.getByTestId("chat-input").fill(text);
  await page.getByTestId("chat-input").press("Enter");
}

async function waitForFile(path, pattern) {
  for (let i = 0; i < 100; i++) {
    try { if (pattern.test(readFileSync(path, "utf8"))) return; } catch { /* not written yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`${path} never matched ${pattern}`);
}

const textMessage = (i) => ({ id: `m${i}`, role: i % 2 ? "assistant" : "user", parts: [{ type: "text", text: `message ${i}` }] });

describe("AI assistant on the PostgreSQL peer", () => {
  test("a provider is configured on the settings page: models listed from the service, a wrong key shows its error", withPeer, async () => {
    const { page, problems } = await open("settings.html?tab=providers");
    await page.getByTestId("new-provider").click();
    await page.getByRole("menuitem", { name: "OpenAI Compatible" }).click();
    const editor = page.getByTestId("provider-editor");
    await editor.waitFor();
    await editor.getByLabel("Name").fill(`Scripted ${suffix}`);
    await editor.getByLabel("Base URL").fill(`${ai.origin}/v1/`);
    await page.getByTestId("add-model").click();
    await page.getByTestId("model-error").filter({ hasText: `StatusCode: 401\nFrom: ${ai.origin}/v1/models` }).waitFor({ timeout: 15_000 });
    await page.getByTestId("model-picker").getByRole("button", { name: "✕" }).click();
    await editor.locator(".secret-field input").first().fill(KEY);
    await page.getByTestId("add-model").click();
    await page.getByTestId("model-option").first().waitFor({ timeout: 15_000 });
    assert.deepEqual(await page.getByTestId("model-option").locator(".model-picker-name").allInnerTexts(), ["alpha-model", "zeta-model"]);
    await page.getByTestId("model-option").filter({ hasText: "zeta-model" }).locator("input").check();
    await page.getByTestId("provider-models").waitFor();
    await page.waitForTimeout(900); // the write follows 600 ms after the last edit
    const stored = await page.evaluate(() => window.__VELMORINE_IPC__.invoke("provider_list", {}));
    const mine = stored.find((p) => p.name === `Scripted ${suffix}`);
    assert.ok(mine);
    assert.deepEqual(mine.models, [{ id: "zeta-model", name: "zeta-model" }]);
    await page.screenshot({ path: join(output, "ai-settings-providers.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("Allow runs the query on the peer, Skip denies, Stop cancels, the chat survives a reload", withPeer, async () => {
    const cid = `ai-${suffix}`;
    const { page, problems } = await openChat(connection(cid));
    await page.getByTestId("chat-model").click();
    await page.getByRole("menuitem", { name: "zeta-model" }).first().click();

    await ask(page, "run: select 40 + 2 as answer");
    const card = page.getByTestId("tool-approval").filter({ hasText: "select 40 + 2 as answer" });
    await card.waitFor({ timeout: 20_000 });
    await card.getByRole("button", { name: "Allow" }).click();
    await page.getByTestId("tool-query-card").getByTestId("tool-query-foot").filter({ hasText: "1 rows" }).waitFor({ timeout: 20_000 });
    await page.getByText(/Tool result: .*answer/).waitFor({ timeout: 20_000 });

    // View SQL shows the statement coloured; Option copies it or exports the result.
    const queryCard = page.getByTestId("tool-query-card");
    await queryCard.getByTestId("tool-view-sql").click();
    const shown = queryCard.locator(".tool-sql.sql-highlight");
    await shown.locator("span[class*=mtk]").first().waitFor();
    assert.match(await shown.innerText(), /select\s40\s\+\s2\sas\sanswer/);
    await queryCard.screenshot({ path: join(output, "ai-query-card-sql.png") });
    const folder = mkdtempSync(join(tmpdir(), "velmorine-ai-export-"));
    await page.evaluate((path) => { window.__menus = []; window.__saveAnswer = path; window.__menuAnswer = ["CSV"]; }, join(folder, "answer.csv"));
    await queryCard.getByTestId("tool-option").click();
    await page.waitForFunction(() => window.__saves.length === 1);
    const menu = await page.evaluate(() => window.__menus.at(-1).map((i) => [i.label, i.enabled !== false]));
    assert.deepEqual(menu.filter(([label]) => label), [["Copy SQL", true], ["Export", false], ["CSV", true], ["JSON", true], ["SQL", true]]);
    assert.match(await page.evaluate(() => window.__saves[0].options?.defaultPath ?? window.__saves[0].defaultPath), /^query-result-\d{8}_\d{6}\.csv$/);
    await waitForFile(join(folder, "answer.csv"), /answer[\s\S]*42/);
    await page.evaluate(() => { window.__menuAnswer = null; });

    await ask(page, "run: select 2");
    await page.getByTestId("tool-approval").filter({ hasText: "select 2" }).getByRole("button", { name: "Skip" }).click();
    await page.getByTestId("tool-denied").waitFor({ timeout: 20_000 });
    await page.getByText(/The user chose to skip the tool call/).waitFor({ timeout: 20_000 });

    await ask(page, "slow");
    await page.getByTestId("chat-send").filter({ hasText: "Cancel" }).waitFor();
    await page.getByTestId("chat-send").click();
    await page.getByTestId("chat-cancelled").waitFor({ timeout: 10_000 });

    await ask(page, "hello");
    await page.getByText("the docs").waitFor({ timeout: 20_000 });
    assert.equal(await page.locator(".chat-panel img").count(), 0, "model images are links, not loaded");
    assert.equal(ai.requests.filter((r) => r.path.startsWith("/leak")).length, 0);
    await page.screenshot({ path: join(output, "ai-chat-panel.png") });

    await page.reload();
    await page.getByTestId("tool-query-card").waitFor({ timeout: 20_000 });
    await page.getByTestId("tool-denied").waitFor();
    assert.equal(await page.getByTestId("chat-name").innerText(), "run: select 40 + 2 as answer");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a window that goes during an answer stores the chat as Stop does: the settle its shell asks for stops and stores", withPeer, async () => {
    const cid = `ai-settle-${suffix}`;
    const { page, problems } = await openChat(connection(cid));
    await page.getByTestId("chat-model").click();
    await page.getByRole("menuitem", { name: "zeta-model" }).first().click();
    await ask(page, "slow");
    await page.getByTestId("chat-send").filter({ hasText: "Cancel" }).waitFor();
    // Once the settle has answered, the store holds the chat: nothing is left to the page's end.
    const stored = await page.evaluate(async (cid) => {
      await window.__VELMORINE_SETTLE__();
      const ipc = window.__VELMORINE_IPC__;
      const chats = await ipc.invoke("chat_list", { cid });
      const details = await Promise.all(chats.map((c) => ipc.invoke("get_chat_detail", { id: c.id })));
      return JSON.stringify(details.map((d) => d.messages));
    }, cid);
    assert.match(stored, /"text":"slow"/);
    await page.getByTestId("chat-cancelled").waitFor({ timeout: 10_000 });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a chart call draws its bars once allowed, and its table button shows the result grid", withPeer, async () => {
    const { page, problems } = await openChat(connection(`ai-chart-${suffix}`));
    await page.getByTestId("chat-model").click();
    await page.getByRole("menuitem", { name: "zeta-model" }).first().click();
    const args = { sql: "select g as day, g * 10 as sales, g * 3 as costs from generate_series(1, 5) g",
      chartTitle: "Sales by day", chartType: "bar", dimension: "day", series: ["sales", "costs"] };
    await ask(page, `chart: ${JSON.stringify(args)}`);
    const approval = page.getByTestId("tool-approval").filter({ hasText: "Sales by day" });
    await approval.waitFor({ timeout: 20_000 });
    await approval.getByRole("button", { name: "Allow" }).click();
    const card = page.getByTestId("tool-chart-card");
    await card.locator(".recharts-bar-rectangle").first().waitFor({ timeout: 20_000 });
    assert.equal(await card.locator(".recharts-bar-rectangle").count(), 10, "five days of two series");
    assert.equal(await card.locator(".recharts-legend-item").count(), 2);
    assert.match(await card.innerText(), /Min: 10\s*Max: 50\s*Avg: 30\s*Sum: 150/);
    await page.screenshot({ path: join(output, "ai-chat-chart.png") });
    await card.getByTestId("tool-chart-table").click();
    await card.getByTestId("tool-grid").waitFor();
    assert.equal(await card.locator(".recharts-surface").count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a read-only connection refuses a write the user allowed", withPeer, async () => {
    const { page } = await openChat(connection(`ai-ro-${suffix}`, true));
    await page.getByTestId("chat-model").click();
    await page.getByRole("menuitem", { name: "zeta-model" }).first().click();
    await ask(page, "run: delete from pg_class_none");
    await page.getByTestId("tool-approval").getByRole("button", { name: "Allow" }).click();
    await page.getByTestId("tool-error").filter({ hasText: "Error: The current connection is 'Read-only' mode" }).waitFor({ timeout: 20_000 });
    await page.close();
  });
  test("a long chat opens with its last ten messages; the list follows the bottom only near it; Clear Chat and Delete All Chats are menus", withPeer, async () => {
    const cid = `ai-long-${suffix}`;
    const { page, problems } = await openChat(connection(cid));
    const [chat] = await page.evaluate((c) => window.__VELMORINE_IPC__.invoke("chat_list", { cid: c }), cid);
    await page.evaluate(({ id, messages }) => window.__VELMORINE_IPC__.invoke("update_chat_messages", { id, messages }),
      { id: chat.id, messages: Array.from({ length: 45 }, (_, i) => textMessage(i)) });
    // Counts the messages of the first drawing that shows any.
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        const n = document.querySelectorAll("[data-testid=chat-message]").length;
        if (n > 0) { window.__firstMessages = n; window.__firstText = document.querySelector("[data-testid=chat-message]").innerText; observer.disconnect(); }
      }).observe(document, { childList: true, subtree: true });
    });
    await page.reload();
    await page.getByTestId("chat-message").nth(44).waitFor({ timeout: 20_000 });
    assert.equal(await page.evaluate(() => window.__firstMessages), 10);
    assert.match(await page.evaluate(() => window.__firstText), /message 35/);
    const list = page.getByTestId("chat-messages");
    const gap = () => list.evaluate((e) => e.scrollHeight - e.scrollTop - e.clientHeight);
    assert.ok(await gap() <= 1, "a chat opens at its end");

    await page.getByTestId("chat-model").click();
    await page.getByRole("menuitem", { name: "zeta-model" }).first().click();
    await ask(page, "slow");
    await page.getByTestId("chat-send").filter({ hasText: "Cancel" }).waitFor();
    await list.evaluate((e) => { e.scrollTop = 0; });
    const grown = await list.evaluate((e) => e.scrollHeight);
    await page.waitForFunction((h) => document.querySelector("[data-testid=chat-messages]").scrollHeight > h + 40, grown, { timeout: 20_000 });
    assert.equal(await list.evaluate((e) => e.scrollTop), 0, "a reader above the end is left where they are");
    await list.evaluate((e) => { e.scrollTop = e.scrollHeight; });
    const again = await list.evaluate((e) => e.scrollHeight);
    await page.waitForFunction((h) => document.querySelector("[data-testid=chat-messages]").scrollHeight > h + 40, again, { timeout: 20_000 });
    assert.ok(await gap() <= 1, "near the end the list follows the answer");
    await page.getByTestId("chat-send").click();
    await page.getByTestId("chat-cancelled").waitFor({ timeout: 10_000 });

    await page.evaluate(() => { window.__menuAnswer = ["Clear Chat"]; window.__menus = []; });
    await list.click({ button: "right", position: { x: 20, y: 20 } });
    await page.getByTestId("chat-message").first().waitFor({ state: "detached" });
    assert.deepEqual(await page.evaluate(() => window.__menus.at(-1).map((i) => i.label)), ["Clear Chat"]);
    assert.deepEqual((await page.evaluate((id) => window.__VELMORINE_IPC__.invoke("get_chat_detail", { id }), chat.id)).messages, []);

    await page.getByTestId("chat-new").click();
    await page.waitForFunction(async (c) => (await window.__VELMORINE_IPC__.invoke("chat_list", { cid: c })).length === 2, cid);
    await page.evaluate(() => { window.__menuAnswer = ["Delete All Chats"]; });
    await page.getByTestId("chat-list-button").click();
    await page.getByTestId("chat-list-menu").click();
    await page.waitForFunction(async (c) => (await window.__VELMORINE_IPC__.invoke("chat_list", { cid: c })).length === 1, cid);
    await page.evaluate(() => { window.__menuAnswer = null; });
    await page.screenshot({ path: join(output, "ai-chat-cleared.png") });
    assert.deepEqual(problems, []);
    await page.close();
  });
});
