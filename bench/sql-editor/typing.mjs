// Typing with the completion list on, in headless Chromium with its CPU slowed
// (CPU_SLOWDOWN, default 4: a loaded small machine), over the completion items
// of the PostgreSQL peer's catalog as the editor builds them (its functions,
// keywords, data types and the structure names, read with psql) and, when
// EXTRA_FUNCTIONS is set, that many more function names. A line of SQL is typed
// at 30 keys a second; each key's time runs from the key event to the frame
// that shows its character. The same keys typed into a bare text field of the
// same page are the baseline. TYPING_PROFILE=1 prints where the page's time
// went (self time per function). Run by run.sh after bench.mjs.
//   node bench/sql-editor/typing.mjs
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { editorUrl, routeEditorPage } from "../../web/e2e/editor-page/serve.mjs";
import { startServer } from "../../web/e2e/server.mjs";
import { report } from "../report.mjs";

const web = new URL("../../web/", import.meta.url).pathname;
const { chromium } = createRequire(join(web, "package.json"))("playwright-core");
const env = (k, d) => process.env[k] || d;
const LINE = "update orders set status = 1, total = 20 where id = 42 and customer = 7 select id, status, total from orders where status = 2 order by total desc ";
const ROUNDS = Number(env("TYPING_ROUNDS", "3"));

function psqlLines(sql) {
  const r = spawnSync(env("VELMORINE_PSQL", "psql"), ["-X", "-A", "-t", "-q", "-h", env("VELMORINE_PG_HOST", "127.0.0.1"), "-p", env("VELMORINE_PG_PORT", "5432"),
    "-U", "velmorine", "-d", env("VELMORINE_PG_DATABASE", "velmorine"), "-c", sql],
  { encoding: "utf8", env: { ...process.env, PGPASSWORD: env("VELMORINE_PG_PASSWORD", ""), PGSSLMODE: "disable" } });
  if (r.status !== 0) throw new Error(`psql failed: ${r.stderr}`);
  return r.stdout.split("\n").filter((l) => l !== "");
}

// The items in the editor's order of kinds (structure, keywords, functions, data types).
const struct = psqlLines(`SELECT name FROM (SELECT DISTINCT table_name AS name FROM information_schema.tables WHERE table_schema != 'pg_catalog'
  UNION ALL SELECT DISTINCT column_name FROM information_schema.columns WHERE table_schema != 'pg_catalog') s`);
const keywords = psqlLines("SELECT upper(word) FROM pg_get_keywords()");
const extra = Number(env("EXTRA_FUNCTIONS", "0"));
const functions = [...psqlLines("SELECT DISTINCT proname FROM pg_proc"), ...Array.from({ length: extra }, (_, i) => `fnbench${i + 1}`)];
const types = psqlLines("SELECT DISTINCT typname FROM pg_type");
const items = [
  ...struct.map((label) => ({ label, detail: "Column", kind: "Field" })),
  ...keywords.map((label) => ({ label, detail: "Keyword", kind: "Keyword" })),
  ...functions.map((label) => ({ label, detail: "Function", kind: "Function" })),
  ...types.map((label) => ({ label, detail: "Data Type", kind: "Value" })),
];

const quantile = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };

// Per key: the key event's time to the frame showing its character (the task
// right after that frame's animation callbacks).
const WATCH = ([selector, field]) => {
  const target = document.querySelector(selector);
  const length = () => (field ? target.value : target.textContent).length;
  const keys = [];
  let shown = length();
  const base = shown;
  const at = [];
  window.__typing = { keys, at };
  target.ownerDocument.addEventListener("keydown", (e) => keys.push(e.timeStamp), true);
  const seen = () => {
    const n = length();
    if (n <= shown) { shown = n; return; }
    const from = shown;
    shown = n;
    requestAnimationFrame(() => setTimeout(() => { const t = performance.now(); for (let i = from; i < n; i++) at[i - base] ??= t; }, 0));
  };
  if (field) target.addEventListener("input", seen);
  else new MutationObserver(seen).observe(target, { subtree: true, childList: true, characterData: true });
};

async function typeInto(page, selector, field) {
  await page.evaluate(WATCH, [selector, field]);
  await page.keyboard.type(LINE, { delay: 1000 / 30 });
  await page.waitForFunction((n) => window.__typing.at.filter((x) => x !== undefined).length >= n, LINE.length, { timeout: 60_000 });
  const { keys, at } = await page.evaluate(() => window.__typing);
  return at.slice(0, LINE.length).map((t, i) => t - keys[i]);
}

// The stub server only serves the document (with its bridge script); the test page's files are routed.
const root = mkdtempSync(join(tmpdir(), "velmorine-typing-"));
copyFileSync(join(web, "e2e-dist/editor/e2e/editor-page/editor.html"), join(root, "database.html"));
const server = await startServer({ root: root + "/" });
const browser = await chromium.launch({ executablePath: env("VELMORINE_CHROMIUM", "/usr/bin/chromium"), headless: true, args: ["--no-sandbox", "--disable-gpu"] });
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await routeEditorPage(context, join(web, "e2e-dist/editor"));
  const page = await context.newPage();
  await page.goto(editorUrl(server.url, { cid: "typing", name: "typing", config: { type: "PostgreSQL", options: {} } }, "kind=PostgreSQL"), { waitUntil: "domcontentloaded", timeout: 120_000 });
  await page.waitForFunction(() => window.__editorTest?.state === "ready" && window.__editorTest.editor(), null, { timeout: 120_000 });
  await page.evaluate((list) => window.__editorTest.setCompletions(list), items);
  await page.waitForFunction((n) => window.__editorTest.completionCount === n, items.length);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: Number(env("CPU_SLOWDOWN", "4")) });
  await page.evaluate(() => {
    const t = document.createElement("textarea");
    t.id = "bare";
    t.style.cssText = "position:fixed;left:8px;bottom:40px;width:900px;height:40px;z-index:9";
    document.body.appendChild(t);
  });
  if (process.env.TYPING_PROFILE) { await cdp.send("Profiler.enable"); await cdp.send("Profiler.start"); }
  const editor = [], bare = [];
  let held = "";
  for (let i = 0; i < ROUNDS; i++) {
    await page.evaluate(() => { const e = window.__editorTest.editor(); e.setValue(""); e.focus(); });
    editor.push(...await typeInto(page, ".monaco-editor .view-lines", false));
    await page.keyboard.press("Escape");
    held = await page.evaluate(() => window.__editorTest.editor().getValue());
    await page.evaluate(() => { const t = document.getElementById("bare"); t.value = ""; t.focus(); });
    bare.push(...await typeInto(page, "#bare", true));
  }
  if (process.env.TYPING_PROFILE) {
    const { profile } = await cdp.send("Profiler.stop");
    const self = new Map();
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const dt = profile.timeDeltas;
    profile.samples.forEach((id, i) => { const n = byId.get(id); const k = `${n.callFrame.functionName || "(anon)"} ${n.callFrame.url.split("/").pop()}:${n.callFrame.lineNumber}`; self.set(k, (self.get(k) ?? 0) + (dt[i] ?? 0) / 1000); });
    console.log([...self].sort((a, b) => b[1] - a[1]).slice(0, 40).map(([k, v]) => `${v.toFixed(0)} ms ${k}`).join("\n"));
  }
  const same = held.trimEnd() === LINE.trimEnd();
  console.log(`typing at 30 keys/s, CPU ${env("CPU_SLOWDOWN", "4")}x slower, ${items.length} completion items (${functions.length} functions): ` +
    `editor key to painted character p50 ${quantile(editor, 0.5).toFixed(0)} ms, p95 ${quantile(editor, 0.95).toFixed(0)} ms, max ${Math.max(...editor).toFixed(0)} ms; ` +
    `bare text field p50 ${quantile(bare, 0.5).toFixed(0)} ms, p95 ${quantile(bare, 0.95).toFixed(0)} ms; the editor holds the typed text: ${same ? "yes" : JSON.stringify(held)}`);
  report("editor_typing_key_to_paint_p95_ms", quantile(editor, 0.95), "<=", 50, "ms");
  report("editor_typing_holds_typed_text", same ? 1 : 0, ">=", 1, "count");
} finally {
  await browser.close();
  await server.close();
  rmSync(root, { recursive: true, force: true });
}
