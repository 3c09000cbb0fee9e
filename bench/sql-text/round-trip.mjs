// statements_position's round trip on a 5 MiB script, as the SQL editor makes
// it: in headless Chromium on the editor's test page, through the real
// loopback bridge (velmorine-bridge) and its command table, from the call to
// the list of positions in the page's hands. Goal: at most 0.5 s (p50 of 5).
//   node bench/sql-text/round-trip.mjs <velmorine-bridge>
// Needs the VELMORINE_PG_* variables of tests/peers/postgres.sh (the page
// opens a PostgreSQL connection, whose dialect cuts the script),
// the built editor page (web/e2e-dist) and Debian's chromium; Node's
// WebSocket (node --experimental-websocket on Node 20).
// Chromium is driven over a bare DevTools connection (cdp.mjs), not through
// Playwright: a window of the application has no driver reading its traffic,
// and Playwright's would carry each 5 MB request body through itself too.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { editorUrl } from "../../web/e2e/editor-page/serve.mjs";
import { answerNativeShell } from "../../web/e2e/support/native-shell.mjs";
import { report } from "../report.mjs";
import { launch } from "./cdp.mjs";

const web = new URL("../../web/", import.meta.url).pathname;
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

const MIME = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".woff2": "font/woff2", ".ttf": "font/ttf" };

// The editor's test page is no asset of the application, so it is answered
// here in place of database.html's entry, as routeEditorPage does for the
// Playwright tests (web/e2e/support/page-routes.mjs): the document keeps the
// bridge's own script and headers, the page's files come from `dir`. Returns
// the call that stops answering.
async function serveEditorPage(browser, session, dir) {
  const answer = async ({ requestId, request, responseStatusCode, responseHeaders = [] }) => {
    const url = new URL(request.url);
    const fulfill = (status, headers, body) => browser.send("Fetch.fulfillRequest", { requestId, responseCode: status, responseHeaders: headers, body: body.toString("base64") }, session);
    if (responseStatusCode === undefined && url.pathname.includes("/e2e-editor/")) {
      const path = url.pathname.replace(/^.*\/e2e-editor\//, "");
      let body;
      try { body = readFileSync(join(dir, path)); } catch { return fulfill(404, [], Buffer.alloc(0)); }
      return fulfill(200, [{ name: "Content-Type", value: MIME[extname(path)] ?? "application/octet-stream" }], body);
    }
    if (responseStatusCode !== undefined && url.pathname.endsWith("/database.html") && url.searchParams.has("editor-page")) {
      const served = await browser.send("Fetch.getResponseBody", { requestId }, session);
      const text = served.base64Encoded ? Buffer.from(served.body, "base64").toString("utf8") : served.body;
      const injected = [...text.matchAll(/<script src="[^"]*__(?:bridge|stub)[^"]*"><\/script>/g)].map((m) => m[0]).join("");
      const page = readFileSync(join(dir, "e2e/editor-page/editor.html"), "utf8").replace("<head>", `<head>${injected}`);
      const headers = responseHeaders.filter((h) => !/^content-(type|length)$/i.test(h.name));
      return fulfill(responseStatusCode, [...headers, { name: "Content-Type", value: "text/html; charset=utf-8" }], Buffer.from(page));
    }
    return browser.send("Fetch.continueRequest", { requestId }, session);
  };
  const off = browser.on("Fetch.requestPaused", (event, sid) => {
    if (sid !== session) return;
    answer(event).catch((error) => {
      console.error(`serving ${event.request.url}: ${error.message}`);
      browser.send("Fetch.failRequest", { requestId: event.requestId, errorReason: "Failed" }, session).catch(() => {});
    });
  });
  await browser.send("Fetch.enable", { patterns: [
    { urlPattern: "*/e2e-editor/*", requestStage: "Request" },
    { urlPattern: "*/database.html?*editor-page*", requestStage: "Response" },
  ] }, session);
  return async () => { await browser.send("Fetch.disable", {}, session); off(); };
}

const bridge = await startBridge();
let browser;
try {
  browser = await launch();
  const page = await browser.newPage();
  const evaluate = (fn, ms) => browser.evaluate(page, `(${fn})()`, ms);
  await browser.send("Emulation.setDeviceMetricsOverride", { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false }, page);
  await browser.send("Page.enable", {}, page);
  // The same page as the Playwright tests get: native menus and dialogs answered in the page.
  await answerNativeShell({ addInitScript: (fn, arg) => browser.send("Page.addScriptToEvaluateOnNewDocument", { source: `(${fn})(${JSON.stringify(arg)})` }, page) });
  const stopServing = await serveEditorPage(browser, page, join(web, "e2e-dist/editor"));
  const loaded = browser.waitFor("Page.loadEventFired", page, 60_000);
  const navigated = await browser.send("Page.navigate", { url: editorUrl(bridge.url, connection, "") }, page);
  if (navigated.errorText) throw new Error(`editor page: ${navigated.errorText}`);
  await loaded;
  await evaluate(() => new Promise((resolve, reject) => {
    const deadline = Date.now() + 60_000;
    const look = () => {
      if (window.__editorTest?.state !== "connecting") resolve();
      else if (Date.now() > deadline) reject(new Error("the editor page is still connecting after 60 s"));
      else setTimeout(look, 50);
    };
    look();
  }), 65_000);
  const state = await evaluate(() => [window.__editorTest?.state ?? "not loaded", window.__editorTest?.error ?? ""]);
  if (state[0] !== "ready") throw new Error(`editor page: ${state.join(" ")}`);
  const script = await evaluate(() => {
    const line = "SELECT id, name, 'a;b' AS x FROM orders WHERE id = 42 AND note <> 'semi;colon';\n";
    window.__benchScript = line.repeat(Math.ceil(5 * 1024 * 1024 / line.length));
    return { bytes: window.__benchScript.length };
  });
  const rounds = [];
  let count = 0;
  for (let i = 0; i < 6; i++) {
    const r = await evaluate(() => window.__editorTest.positions(window.__benchScript));
    if (i > 0) rounds.push(r.ms); // the first call also warms the page's code up
    count = r.count;
    // The page's files are all in by now; nothing is intercepted while timing.
    if (i === 0) await stopServing();
  }
  console.log("the page runs in Chromium over a bare DevTools connection, without a driver watching its network traffic");
  console.log(`statements_position round trip on ${(script.bytes / 1e6).toFixed(1)} MB (${count} statements): p50 ${median(rounds).toFixed(1)} ms, all ${rounds.map((x) => x.toFixed(0)).join(" ")} ms`);
  // Where the time goes: the same text sent to a command whose body does
  // nothing with it (the request's own cost: the page's upload and the
  // bridge reading it), against the whole call.
  const carried = [];
  for (let i = 0; i < 5; i++) {
    carried.push(await evaluate(async () => {
      const t = performance.now();
      await window.__VELMORINE_IPC__.invoke("set_connections_search", { value: window.__benchScript });
      return performance.now() - t;
    }));
  }
  await evaluate(() => window.__VELMORINE_IPC__.invoke("set_connections_search", { value: "" }));
  console.log(`of which carrying the text to the back end (set_connections_search with the same text): p50 ${median(carried).toFixed(1)} ms`);
  report("statements_position_round_trip_5mib", median(rounds) / 1000, "<=", 0.5, "s");
} finally {
  await browser?.close();
  bridge.stop();
}
