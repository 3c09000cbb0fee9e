// See run.sh. Prints one line per figure and a bench-result line per goal.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { routeStructurePage, structureUrl } from "../../web/e2e/structure-page/serve.mjs";
import { report } from "../report.mjs";

const web = new URL("../../web/", import.meta.url).pathname;
const { chromium } = createRequire(join(web, "package.json"))("playwright-core");
const bridgePath = process.argv[2];
const env = (k, d) => process.env[k] || d;
const options = {
  host: env("VELMORINE_PG_HOST", "127.0.0.1"), port: Number(env("VELMORINE_PG_PORT", "5432")), user: "velmorine",
  password: env("VELMORINE_PG_PASSWORD", ""), database: env("VELMORINE_PG_DATABASE", "velmorine"), tls: { mode: "Disabled", config: {} },
};
const connection = { cid: "bench-schema-manager", name: "bench", config: { type: "PostgreSQL", options } };
const schema = `bench_er_${process.pid}`;
const TABLES = 200, KEYS = 300;

const quantile = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };
const ms = (x) => `${x.toFixed(1)} ms`;

function psql(sql) {
  const args = ["-X", "-A", "-t", "-q", "-h", options.host, "-p", String(options.port), "-U", "velmorine", "-d", options.database, "-v", "ON_ERROR_STOP=1", "-c", sql];
  const r = spawnSync(env("VELMORINE_PSQL", "psql"), args, { stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, PGPASSWORD: options.password } });
  if (r.status !== 0) throw new Error("psql failed");
}

async function startBridge() {
  const data = mkdtempSync(join(tmpdir(), "velmorine-bench-er-"));
  const child = spawn(bridgePath, ["--data-dir", data], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (b) => { text += b; const m = /^bridge (\S+)$/m.exec(text); if (m) resolve(m[1]); });
    child.on("exit", (code) => reject(new Error(`bridge exited ${code}`)));
  });
  return { url: url.replace(/\/$/, ""), stop: () => { child.kill(); rmSync(data, { recursive: true, force: true }); } };
}

// 200 tables of 6 columns; 300 foreign keys, each table referring to up to
// two earlier ones (a deterministic spread, so every run lays out the same graph).
const statements = [`CREATE SCHEMA ${schema}`];
let keys = 0;
for (let t = 0; t < TABLES; t++) {
  const refs = [];
  for (const step of [1, 7]) {
    if (keys < KEYS && t - step >= 0 && (t % 3 !== 0 || step === 1)) { refs.push(t - step); keys++; }
  }
  const columns = ["id integer PRIMARY KEY", "name text NOT NULL DEFAULT ''", "created timestamptz", "amount numeric"];
  refs.forEach((r, i) => columns.push(`ref${i} integer REFERENCES ${schema}.t${r} (id)`));
  statements.push(`CREATE TABLE ${schema}.t${t} (${columns.join(", ")})`);
}
psql(statements.join(";"));
const bridge = await startBridge();
const browser = await chromium.launch({ executablePath: env("VELMORINE_CHROMIUM", "/usr/bin/chromium"), headless: true, args: ["--no-sandbox", "--disable-gpu"] });
try {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  await routeStructurePage(context, join(web, "e2e-dist/structure"));
  const layouts = [];
  let page;
  for (let run = 0; run < 3; run++) {
    page = await context.newPage();
    await page.goto(structureUrl(bridge.url, connection, { view: "schema", schema }));
    await page.waitForSelector('[data-testid="schema-manager"][data-state="ready"]', { timeout: 120_000 });
    const entry = await page.evaluate(() => {
      const last = (name) => performance.getEntriesByName(name).at(-1)?.duration ?? NaN;
      const ready = performance.getEntriesByName("schema-manager-engine-ready").at(-1);
      const start = performance.getEntriesByName("schema-manager-engine-start").at(-1);
      const asked = performance.getEntriesByName("schema-manager-layout-asked").at(-1);
      return {
        total: last("schema-manager-layout"), engine: last("schema-manager-layout-engine"), waited: last("schema-manager-layout-waited"),
        loaded: last("schema-manager-engine-loaded"), startAt: start?.startTime, ready: ready?.duration ?? NaN, warmUp: last("schema-manager-engine-warm-up"), asked: asked && start ? asked.startTime - start.startTime : NaN,
      };
    });
    // The warm-up is one small layout, run as soon as the engine has loaded.
    const warm = Number.isNaN(entry.ready) ? "its warm-up not ended yet" : `its warm-up ended after ${ms(entry.ready)} (its own time ${ms(entry.warmUp)})`;
    console.log(`view ${run + 1} (started ${ms(entry.startAt)} after the page): the layout asked for ${ms(entry.asked)} after the view (and its engine) started; the engine loaded after ${ms(entry.loaded)}; ${warm}`);
    layouts.push(entry.total);
    // Before the engine takes a layout it may still be loading, then finishing the warm-up piece.
    const loading = Math.min(entry.waited, Math.max(0, entry.loaded - entry.asked));
    console.log(`layout ${run + 1} (a new view, its first layout): ${ms(entry.total)} from asking to positions, of which ${ms(entry.engine)} laying out, ` +
      `${ms(entry.waited)} before the engine took it (${ms(loading)} of it still loading, ${ms(entry.waited - loading)} in a warm-up piece)`);
    if (run < 2) await page.close();
  }
  const view = page.getByTestId("schema-manager");
  const [nodes, edges] = [await view.getAttribute("data-nodes"), await view.getAttribute("data-edges")];
  console.log(`layout of ${nodes} tables and ${edges} foreign keys in the worker: p50 ${ms(quantile(layouts, 0.5))}, max ${ms(Math.max(...layouts))}`);
  report("schema_manager_layout_200x300_ms", quantile(layouts, 0.5), "<=", 1000, "ms");

  // VELMORINE_BENCH_SCREENSHOT: where to keep a picture of the laid-out view, zoomed out, to look at.
  if (process.env.VELMORINE_BENCH_SCREENSHOT) {
    await page.getByRole("slider", { name: "zoom" }).fill("30");
    await page.waitForTimeout(500);
    await page.screenshot({ path: process.env.VELMORINE_BENCH_SCREENSHOT });
  }

  // Pan by scrolling and zoom with the slider, sampling every frame meanwhile.
  await page.getByRole("slider", { name: "zoom" }).fill("60");
  await page.mouse.move(700, 500);
  const sampling = page.evaluate(() => new Promise((resolve) => {
    const frames = [];
    let last = performance.now();
    const end = last + 4000;
    const tick = (now) => { frames.push(now - last); last = now; if (now < end) requestAnimationFrame(tick); else resolve(frames); };
    requestAnimationFrame(tick);
  }));
  for (let i = 0; i < 40; i++) {
    await page.mouse.wheel(i % 2 ? 120 : -80, 90);
    if (i % 10 === 9) await page.getByRole("slider", { name: "zoom" }).fill(String(30 + (i % 70)));
    await page.waitForTimeout(60);
  }
  const frames = await sampling;
  console.log(`pan and zoom over that view: ${frames.length} frames, frame time p50 ${ms(quantile(frames, 0.5))}, p95 ${ms(quantile(frames, 0.95))}, max ${ms(Math.max(...frames))}`);
  report("schema_manager_pan_zoom_frame_p95_ms", quantile(frames, 0.95), "<=", 33.4, "ms");
  await page.close();
} finally {
  await browser.close();
  bridge.stop();
  psql(`SET client_min_messages = warning; DROP SCHEMA ${schema} CASCADE;`);
}
