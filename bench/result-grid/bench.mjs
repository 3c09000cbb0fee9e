// See run.sh. Prints one line per figure and the goals they are held against.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gridUrl, routeGridPage } from "../../web/e2e/grid-page/serve.mjs";
import { report } from "../report.mjs";

const web = new URL("../../web/", import.meta.url).pathname;
const { chromium } = createRequire(join(web, "package.json"))("playwright-core");
const bridgePath = process.argv[2];
const env = (k, d) => process.env[k] || d;

const connection = {
  cid: "bench-grid",
  name: "bench",
  config: { type: "PostgreSQL", options: {
    host: env("VELMORINE_PG_HOST", "127.0.0.1"), port: Number(env("VELMORINE_PG_PORT", "5432")), user: "velmorine",
    password: env("VELMORINE_PG_PASSWORD", ""), database: env("VELMORINE_PG_DATABASE", "velmorine"), tls: { mode: "Disabled", config: {} },
  } },
};

// 20 columns of the usual kinds: integers, texts, floats, booleans, times, numerics, bytes, uuids.
const WIDE = `SELECT g AS id, g::int8 * 1000 AS big, 'name ' || g AS name, md5(g::text) AS hash, g * 1.5::float8 AS ratio,
  (g % 2 = 0) AS even, timestamptz '2024-01-01' + g * interval '1 second' AS at, (g % 1000)::numeric / 7 AS amount,
  decode(md5(g::text), 'hex') AS raw, md5(g::text)::uuid AS uid, g % 100 AS small, 'a longer text value that repeats ' || g AS note,
  CASE WHEN g % 5 = 0 THEN NULL ELSE g END AS maybe, date '2024-01-01' + (g % 365) AS day, g::float4 / 3 AS f4,
  repeat('x', g % 40) AS pad, (g % 7)::int2 AS tiny, g::text AS digits, (g % 3 = 0) AS third, now()::time AS t
FROM generate_series(1, 100000) g`;
const TALL = `SELECT g AS id, g::int8 * 7 AS big, 'row ' || g AS name, g * 0.5::float8 AS half, (g % 2 = 0) AS even
FROM generate_series(1, 1000000) g`;

const quantile = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };
const ms = (x) => `${x.toFixed(2)} ms`;

// psql on the same transport as the bridge's connection (TLS off; the peer
// offers TLS, which psql would otherwise take).
function psqlTime(sql, runs = 3) {
  const args = ["-X", "-A", "-t", "-h", connection.config.options.host, "-p", String(connection.config.options.port), "-U", "velmorine", "-d", connection.config.options.database, "-c", sql];
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    const r = spawnSync(env("VELMORINE_PSQL", "psql"), args, { stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, PGPASSWORD: connection.config.options.password, PGSSLMODE: "disable" } });
    if (r.status !== 0) throw new Error("psql failed");
    times.push(performance.now() - t);
  }
  return quantile(times, 0.5);
}

/** Resident memory of chromium's renderer processes (kB), by pid. */
function rendererRss(browserPid) {
  const out = new Map();
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!cmd.includes("--type=renderer")) continue;
      const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (rss) out.set(pid, Number(rss[1]));
    } catch { /* gone */ }
  }
  void browserPid;
  return out;
}

async function startBridge() {
  const data = mkdtempSync(join(tmpdir(), "velmorine-bench-grid-"));
  const child = spawn(bridgePath, ["--data-dir", data], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (b) => { text += b; const m = /^bridge (\S+)$/m.exec(text); if (m) resolve(m[1]); });
    child.on("exit", (code) => reject(new Error(`bridge exited ${code}`)));
  });
  return { url: url.replace(/\/$/, ""), stop: () => { child.kill(); rmSync(data, { recursive: true, force: true }); } };
}

/**
 * With VELMORINE_GRID_TRACE=FILE the scroll is recorded as a DevTools
 * performance trace (open it in the Performance panel): where a frame's time
 * goes, in the page and in the compositor.
 */
async function startTrace(page) {
  const file = process.env.VELMORINE_GRID_TRACE;
  if (!file) return { stop: async () => undefined };
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
  const categories = ["devtools.timeline", "disabled-by-default-devtools.timeline", "disabled-by-default-devtools.timeline.frame", "toplevel", "blink", "cc", "viz", "v8"];
  await cdp.send("Tracing.start", { traceConfig: { includedCategories: categories }, transferMode: "ReportEvents" });
  return {
    stop: async () => {
      const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
      await cdp.send("Tracing.end");
      await done;
      writeFileSync(file, JSON.stringify({ traceEvents: events }));
      console.log(`scroll trace: ${file}`);
    },
  };
}

const bridge = await startBridge();
const browser = await chromium.launch({ executablePath: env("VELMORINE_CHROMIUM", "/usr/bin/chromium"), headless: true, args: ["--no-sandbox", "--disable-gpu", "--js-flags=--expose-gc"] });
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2 });
  await routeGridPage(context, join(web, "e2e-dist/grid"));

  // --- 100,000 x 20: decode, first frame, scroll ---
  const page = await context.newPage();
  await page.goto(gridUrl(bridge.url, connection, WIDE));
  await page.waitForFunction(() => window.__gridTest?.state !== "running", null, { timeout: 120_000 });
  const t = await page.evaluate(() => ({ ...window.__gridTest.timings, state: window.__gridTest.state, error: window.__gridTest.error }));
  if (t.state !== "shown") throw new Error(t.error);
  await page.mouse.move(600, 400); // scroll bars shown, as while a user scrolls
  const tracing = await startTrace(page);
  const scroll = await page.evaluate(async () => {
    const g = window.__gridTest.grid;
    const scroller = g.canvas.parentElement.querySelector(".result-grid-scroller");
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    const between = (stamps) => stamps.slice(1).map((s, i) => s - stamps[i]);
    // The same page idle for as many frames: the machine's own frame interval
    // in this run, with the same coarsened timer.
    const idle = [];
    for (let i = 0; i < 600; i++) idle.push(await frame());
    window.__gridTest.frames.length = 0;
    const stamps = [];
    for (let i = 0; i < 600; i++) {
      scroller.scrollTop += 320; // ten rows a frame
      if (i % 60 === 30) scroller.scrollLeft += 200;
      stamps.push(await frame());
    }
    return { idle: between(idle), intervals: between(stamps), draws: window.__gridTest.frames.slice() };
  });
  await tracing.stop();
  const psqlWide = psqlTime(WIDE);
  console.log(`100000 x 20: reply ${(t.replyBytes / 1e6).toFixed(1)} MB, sql_query ${ms(t.query)}, decoder worker ${ms(t.decode)}, first frame ${ms(t.firstFrame)} after decoding`);
  console.log(`100000 x 20: psql ${ms(psqlWide)}; (sql_query + decode) / psql = ${((t.query + t.decode) / psqlWide).toFixed(2)}`);
  // requestAnimationFrame's timestamps are coarsened to 100 microseconds, so a
  // page that never misses a 60 Hz frame shows intervals of 16.6, 16.7 and
  // 16.8 ms and a p95 of 16.8: a fixed 16.7 ms goal fails a perfect run. The
  // scroll is held to the idle page's p95 in the same run instead (no dropped
  // frames), and a missed frame is an interval over 1.5 idle medians.
  const idleP95 = quantile(scroll.idle, 0.95);
  const missed = scroll.intervals.filter((x) => x > 1.5 * quantile(scroll.idle, 0.5)).length;
  console.log(`idle, ${scroll.idle.length} frames: interval p50 ${ms(quantile(scroll.idle, 0.5))}, p95 ${ms(idleP95)}`);
  console.log(`scroll, ${scroll.intervals.length} frames: interval p50 ${ms(quantile(scroll.intervals, 0.5))}, p95 ${ms(quantile(scroll.intervals, 0.95))} (goal <= the idle p95, ${ms(idleP95)}); missed frames ${missed}`);
  console.log(`scroll, drawing one frame at DPR 2: p50 ${ms(quantile(scroll.draws, 0.5))}, p95 ${ms(quantile(scroll.draws, 0.95))}, max ${ms(Math.max(...scroll.draws))} (goal < 4 ms)`);
  report("scroll_frame_interval_p95", quantile(scroll.intervals, 0.95), "<=", idleP95.toFixed(3), "ms");
  report("scroll_frame_draw_p95", quantile(scroll.draws, 0.95), "<", 4, "ms");
  await page.close();

  // --- 1,000,000 x 5: memory against the packed reply ---
  const tall = await context.newPage();
  const cdp = await context.newCDPSession(tall);
  await tall.goto(gridUrl(bridge.url, connection, TALL, "&wait=1"));
  await tall.waitForFunction(() => typeof window.__gridTest?.go === "function", null, { timeout: 60_000 });
  const gc = async () => { await cdp.send("HeapProfiler.collectGarbage"); await tall.waitForTimeout(300); await cdp.send("HeapProfiler.collectGarbage"); };
  await gc();
  const before = rendererRss();
  const heapBefore = (await cdp.send("Runtime.getHeapUsage")).usedSize;
  await tall.evaluate(() => window.__gridTest.go());
  await tall.waitForFunction(() => window.__gridTest?.state !== "running", null, { timeout: 300_000 });
  const tt = await tall.evaluate(() => ({ ...window.__gridTest.timings, state: window.__gridTest.state, error: window.__gridTest.error, held: window.__gridTest.data.rows.byteLength }));
  if (tt.state !== "shown") throw new Error(tt.error);
  await gc();
  const after = rendererRss();
  const heapAfter = (await cdp.send("Runtime.getHeapUsage")).usedSize;
  let rssDelta = 0;
  for (const [pid, kb] of after) rssDelta = Math.max(rssDelta, (kb - (before.get(pid) ?? kb)) * 1024);
  const pageBytes = heapAfter - heapBefore + tt.held;
  console.log(`1000000 x 5: reply ${(tt.replyBytes / 1e6).toFixed(1)} MB, sql_query ${ms(tt.query)}, decoder worker ${ms(tt.decode)}, first frame ${ms(tt.firstFrame)}`);
  // Run to the first rows on screen, against psql fetching the same rows (process start included) in the same run.
  const firstRows = tt.query + tt.decode + tt.firstFrame;
  const psqlTall = psqlTime(TALL);
  console.log(`1000000 x 5: Run to the first rows ${ms(firstRows)}; psql ${ms(psqlTall)}; ratio ${(firstRows / psqlTall).toFixed(2)} (goal <= 1.5)`);
  report("first_rows_1m_vs_psql", firstRows / psqlTall, "<=", 1.5);
  console.log(`1000000 x 5: page memory ${(pageBytes / 1e6).toFixed(1)} MB (JS heap ${((heapAfter - heapBefore) / 1e6).toFixed(1)} MB + reply and cell index ${(tt.held / 1e6).toFixed(1)} MB) = ${(pageBytes / tt.replyBytes).toFixed(2)} x the reply (goal < 3)`);
  report("page_memory_vs_reply", pageBytes / tt.replyBytes, "<", 3);
  console.log(`1000000 x 5: renderer resident growth ${(rssDelta / 1e6).toFixed(1)} MB = ${(rssDelta / tt.replyBytes).toFixed(2)} x the reply`);
  await tall.close();
} finally {
  await browser.close();
  bridge.stop();
}
