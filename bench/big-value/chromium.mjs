// See run.sh: the Chromium half. Opens the single-value views' test page on
// the stub server and, for each view and value, the time until the view's
// first frame and the time from each of five keys to its frame.
//   node chromium.mjs OUT.json
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser, web } from "../../web/e2e/support/browser.mjs";
import { startServer } from "../../web/e2e/server.mjs";

const out = process.argv[2];
// A run on the old views takes minutes a key: fewer keys keep it bounded.
const KEYS = Number(process.env.BIG_VALUE_KEYS ?? 5);
const dist = process.env.BIG_VALUE_DIST ?? join(web, "e2e-dist/big-value");
const server = await startServer({ root: dist + "/" });
const browser = await launchBrowser({ unhinted: true });
const rows = [];
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.setDefaultTimeout(600_000);
  await page.goto(`${server.url}/e2e/big-value-page/big.html`);
  await page.waitForFunction(() => window.__bigValue?.state === "ready");
  await page.evaluate(() => window.__bigValue.values());
  for (const view of ["cell-viewer", "cell-editor", "row-editor", "key-detail"]) {
    for (const kind of ["small", "text", "bytes", "json"]) {
      const open = await page.evaluate(([v, k]) => window.__bigValue.open(v, k), [view, kind]);
      const keys = [];
      for (let i = 0; i < KEYS; i++) keys.push(await page.evaluate(() => window.__bigValue.key()));
      const heap = await page.evaluate(() => performance.memory?.usedJSHeapSize ?? 0);
      const row = { engine: "chromium", view, kind, open, keys, heapMB: heap / 1e6 };
      rows.push(row);
      console.log(`chromium ${view} ${kind}: open ${open.toFixed(1)} ms, keys ${keys.map((k) => k.toFixed(1)).join(" ")} ms, heap ${(heap / 1e6).toFixed(0)} MB`);
    }
  }
} finally {
  await browser.close();
  await server.close();
}
writeFileSync(out, JSON.stringify(rows));
