// statements_position's round trip on a 5 MiB script, as the SQL editor makes
// it: in headless Chromium on the editor's test page, through the real
// loopback bridge (velmorine-bridge) and its command table, from the call to
// the list of positions in the page's hands. Goal: at most 0.5 s (p50 of 5).
//   node bench/sql-text/round-trip.mjs <velmorine-bridge>
// Needs the VELMORINE_PG_* variables of tests/peers/postgres.sh (the page
// opens a PostgreSQL connection, whose dialect cuts the script),
// web/node_modules, the built editor page (web/e2e-dist) and Debian's chromium.
import { spawn } from "node:child_process";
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
const connection = { cid: "bench-statements", name: "bench", config: { type: "PostgreSQL", options } };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function startBridge() {
  const data = mkdtempSync(join(tmpdir(), "velmorine-bench-statements-"));
  const child = spawn(bridgePath, ["--data-dir", data], { stdio: ["ignore", "pipe", "inherit"] });
  const url = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (b) => { text += b; const m = /^bridge (\S+)$/m.exec(text); if (m) resolve(m[1]); });
    child.on("exit", (code) => reject(new Error(`bridge exited ${code}`)));
  });
  return { url: url.replace(/\/$/, ""), stop: () => { child.kill(); rmSync(data, { recursive: true, force: true }); } };
}

const bridge = await startBridge();
const browser = await chromium.launch({ executablePath: env("VELMORINE_CHROMIUM", "/usr/bin/chromium"), headless: true, args: ["--no-sandbox", "--disable-gpu"] });
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await routeEditorPage(context, join(web, "e2e-dist/editor"));
  const page = await context.newPage();
  await page.goto(editorUrl(bridge.url, connection, ""));
  await page.waitForFunction(() => window.__editorTest?.state !== "connecting", null, { timeout: 60_000 });
  const state = await page.evaluate(() => [window.__editorTest.state, window.__editorTest.error ?? ""]);
  if (state[0] !== "ready") throw new Error(`editor page: ${state.join(" ")}`);
  const script = await page.evaluate(() => {
    const line = "SELECT id, name, 'a;b' AS x FROM orders WHERE id = 42 AND note <> 'semi;colon';\n";
    window.__benchScript = line.repeat(Math.ceil(5 * 1024 * 1024 / line.length));
    return { bytes: window.__benchScript.length };
  });
  const rounds = [];
  let count = 0;
  for (let i = 0; i < 6; i++) {
    const r = await page.evaluate(() => window.__editorTest.positions(window.__benchScript));
    if (i > 0) rounds.push(r.ms); // the first call also warms the page's code up
    count = r.count;
    // The page's files are all in by now. While any route is set, the driver
    // intercepts every request and passes each body through itself (some
    // 300 ms for these 5 MB), a cost no window of the application has.
    if (i === 0) await context.unrouteAll();
  }
  console.log(`statements_position round trip on ${(script.bytes / 1e6).toFixed(1)} MB (${count} statements): p50 ${median(rounds).toFixed(1)} ms, all ${rounds.map((x) => x.toFixed(0)).join(" ")} ms`);
  // Where the time goes: the same text sent to a command whose body does
  // nothing with it (the request's own cost: the page's upload and the
  // bridge reading it), against the whole call.
  const carried = [];
  for (let i = 0; i < 5; i++) {
    carried.push(await page.evaluate(async () => {
      const t = performance.now();
      await window.__VELMORINE_IPC__.invoke("set_connections_search", { value: window.__benchScript });
      return performance.now() - t;
    }));
  }
  await page.evaluate(() => window.__VELMORINE_IPC__.invoke("set_connections_search", { value: "" }));
  console.log(`of which carrying the text to the back end (set_connections_search with the same text): p50 ${median(carried).toFixed(1)} ms`);
  report("statements_position_round_trip_5mib", median(rounds) / 1000, "<=", 0.5, "s");
} finally {
  await browser.close();
  bridge.stop();
}
