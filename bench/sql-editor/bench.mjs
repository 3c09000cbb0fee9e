// See run.sh. Prints one line per figure.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { editorUrl, routeEditorPage } from "../../web/e2e/editor-page/serve.mjs";
import { report } from "../report.mjs";

const web = new URL("../../web/", import.meta.url).pathname;
const { chromium } = createRequire(join(web, "package.json"))("playwright-core");
const bridgePath = process.argv[2];
const env = (k, d) => process.env[k] || d;
const options = {
  host: env("VELMORINE_PG_HOST", "127.0.0.1"), port: Number(env("VELMORINE_PG_PORT", "5432")), user: "velmorine",
  password: env("VELMORINE_PG_PASSWORD", ""), database: env("VELMORINE_PG_DATABASE", "velmorine"), tls: { mode: "Disabled", config: {} },
};
const connection = { cid: "bench-editor", name: "bench", config: { type: "PostgreSQL", options } };
const schema = `bench_editor_${process.pid}`;

const quantile = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };
const ms = (x) => `${x.toFixed(1)} ms`;

// psql on the same transport as the bridge's connection (TLS off; the peer
// offers TLS, which psql would otherwise take).
function psql(sql, runs = 1) {
  const args = ["-X", "-A", "-t", "-q", "-h", options.host, "-p", String(options.port), "-U", "velmorine", "-d", options.database, "-v", "ON_ERROR_STOP=1", "-c", sql];
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    const r = spawnSync(env("VELMORINE_PSQL", "psql"), args, { stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, PGPASSWORD: options.password, PGSSLMODE: "disable" } });
    if (r.status !== 0) throw new Error("psql failed");
    times.push(performance.now() - t);
  }
  return quantile(times, 0.5);
}

async function startBridge() {
  const data = mkdtempSync(join(tmpdir(), "velmorine-bench-editor-"));
  const child = spawn(bridgePath, ["--data-dir", data], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (b) => { text += b; const m = /^bridge (\S+)$/m.exec(text); if (m) resolve(m[1]); });
    child.on("exit", (code) => reject(new Error(`bridge exited ${code}`)));
  });
  return { url: url.replace(/\/$/, ""), stop: () => { child.kill(); rmSync(data, { recursive: true, force: true }); } };
}

// 2,000 tables of 20 columns each, every column name distinct (40,000 names to complete).
psql(`CREATE SCHEMA ${schema}; DO $$ BEGIN FOR t IN 1..2000 LOOP
  EXECUTE format('CREATE TABLE ${schema}.tbl_%s (%s)', t, (SELECT string_agg(format('t%s_col_%s int', t, c), ', ') FROM generate_series(1, 20) c));
END LOOP; END $$;`);
const bridge = await startBridge();
const browser = await chromium.launch({ executablePath: env("VELMORINE_CHROMIUM", "/usr/bin/chromium"), headless: true, args: ["--no-sandbox", "--disable-gpu"] });
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await routeEditorPage(context, join(web, "e2e-dist/editor"));
  const page = await context.newPage();
  await page.goto(editorUrl(bridge.url, connection, ""));
  await page.waitForFunction(() => window.__editorTest?.state === "ready", null, { timeout: 60_000 });
  await page.waitForFunction(() => window.__editorTest.completionCount > 0, null, { timeout: 120_000 });

  // --- databaseStruct against psql ---
  const structs = [];
  let counts;
  for (let i = 0; i < 5; i++) { const r = await page.evaluate(() => window.__editorTest.struct()); structs.push(r.ms); counts = r.counts; }
  const structSql = await page.evaluate(() => window.__editorTest.structSql());
  const psqlStruct = structSql ? psql(structSql, 5) : NaN;
  const items = await page.evaluate(() => window.__editorTest.completionCount);
  console.log(`databaseStruct: ${counts.tables} tables, ${counts.columns} columns, ${counts.indexs} indexes, ${counts.schemas} schemas; through the bridge p50 ${ms(quantile(structs, 0.5))}`);
  if (structSql) console.log(`databaseStruct: psql p50 ${ms(psqlStruct)} (process start included); bridge / psql = ${(quantile(structs, 0.5) / psqlStruct).toFixed(2)}`);
  console.log(`completion list: ${items} items`);

  // --- the popup: Ctrl+Space until its first row shows, then typing while it filters ---
  await page.click(".monaco-editor .view-lines");
  const popups = [];
  const filters = [];
  for (let i = 0; i < 8; i++) {
    await page.evaluate(() => window.__editorTest.editor().setValue("SELECT * FROM "));
    await page.evaluate(() => { const e = window.__editorTest.editor(); e.setPosition({ lineNumber: 1, column: 15 }); e.focus(); });
    await page.keyboard.type(`t${i + 1}_co`);
    await page.keyboard.press("Escape");
    const t0 = Date.now();
    await page.keyboard.press("Control+Space");
    await page.locator(".suggest-widget .monaco-list-row").first().waitFor({ timeout: 30_000 });
    popups.push(Date.now() - t0);
    // One more letter narrows the open list; time until the frame after it.
    filters.push(await page.evaluate(() => new Promise((resolve) => {
      const e = window.__editorTest.editor();
      const t = performance.now();
      e.trigger("keyboard", "type", { text: "l" });
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - t)));
    })));
    await page.keyboard.press("Escape");
  }
  console.log(`completion popup over ${items} items: Ctrl+Space to shown p50 ${ms(quantile(popups, 0.5))}, max ${ms(Math.max(...popups))}; a typed letter narrowing it to the next frame p50 ${ms(quantile(filters, 0.5))}, max ${ms(Math.max(...filters))}`);
  report("completion_popup_p50_ms", quantile(popups, 0.5), "<=", 100, "ms");

  // --- a 5 MB script: statements_position and typing into it ---
  const script = await page.evaluate(() => {
    const line = "SELECT id, name, 'a;b' AS x FROM orders WHERE id = 42 AND note <> 'semi;colon';\n";
    const text = line.repeat(Math.ceil(5 * 1024 * 1024 / line.length));
    window.__editorTest.editor().setValue(text);
    return { bytes: text.length, lines: text.split("\n").length - 1 };
  });
  const rounds = [];
  let count = 0;
  for (let i = 0; i < 3; i++) {
    const r = await page.evaluate(() => window.__editorTest.positions(window.__editorTest.editor().getValue()));
    rounds.push(r.ms); count = r.count;
  }
  console.log(`5 MB script (${(script.bytes / 1e6).toFixed(1)} MB, ${script.lines} lines): statements_position round trip p50 ${ms(quantile(rounds, 0.5))}, ${count} statements`);
  const typing = await page.evaluate(async () => {
    const e = window.__editorTest.editor();
    e.setPosition({ lineNumber: 1000, column: 1 });
    e.focus();
    const times = [];
    const gaps = [];
    let last = performance.now();
    // Typing at ~ 8 keys a second for 6 s: pauses let the debounced calls go out meanwhile.
    for (let i = 0; i < 48; i++) {
      const t = performance.now();
      e.trigger("keyboard", "type", { text: "x" });
      await new Promise((r) => requestAnimationFrame(() => r()));
      times.push(performance.now() - t);
      await new Promise((r) => setTimeout(r, i % 6 === 5 ? 400 : 80));
      gaps.push(performance.now() - last - (i % 6 === 5 ? 400 : 80));
      last = performance.now();
    }
    return { times, gaps };
  });
  console.log(`typing into it with the debounced statements_position calls: key to frame p50 ${ms(quantile(typing.times, 0.5))}, p95 ${ms(quantile(typing.times, 0.95))}, max ${ms(Math.max(...typing.times))}`);
  await page.close();
} finally {
  await browser.close();
  bridge.stop();
  psql(`SET client_min_messages = warning; DROP SCHEMA ${schema} CASCADE;`);
}
