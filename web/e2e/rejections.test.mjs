// A page whose commands fail: the rejection reaches the page's code as the
// same error value, and the console stays clean (a rejected command is an
// answer, not a failed request). Against the real loopback bridge also the
// pages' grant: an operation outside it and URLs outside its scopes are
// refused with the shell's texts. Runs against e2e/server.mjs by default and
// against the bridge when VELMORINE_WEB_BASE_URL names it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { consoleError, launchBrowser, newContext, servePages, watchedPage } from "./support/browser.mjs";
import { external } from "./support/peers.mjs";

const realBridge = { skip: external ? false : "needs the loopback bridge (the stub has no grant of its own)" };

let server;
let base;
let browser;
let context;

before(async () => {
  server = await servePages();
  base = server.url;
  browser = await launchBrowser();
  context = await newContext(browser, { width: 960, height: 600 });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** A page and everything it logs as an error, with every failed response. */
async function open(path) {
  const { page, problems } = await watchedPage(context, {
    console: consoleError,
    response: (r) => r.status() >= 400 && `${r.status()}: ${new URL(r.url()).pathname}`,
  });
  await page.goto(base + path);
  await page.getByTestId("window-title").waitFor();
  return { page, problems };
}

/** Each call's outcome as the page's code sees it: {ok: value} or {error: value}. */
function settle(page, calls) {
  return page.evaluate(async (calls) => {
    const out = [];
    for (const [cmd, args] of calls)
      out.push(await window.__VELMORINE_IPC__.invoke(cmd, args).then((ok) => ({ ok }), (error) => ({ error })));
    return out;
  }, calls);
}

/**
 * Everything the page logged before this point has reached the test: the
 * console's messages arrive in order, so the marker's arrival closes them.
 */
async function drained(page) {
  const marker = `drained ${Math.random()}`;
  const seen = page.waitForEvent("console", (m) => m.text() === marker);
  await page.evaluate((marker) => console.log(marker), marker);
  await seen;
}

describe("rejected commands", () => {
  test("a page doing failing commands gets their error values and logs no console error", async () => {
    const { page, problems } = await open("/connections.html");
    const answers = await settle(page, [
      ["no_such_command", {}],
      ["connect", { config: external ? { type: "PostgreSQL" } : { type: "Broken", options: {} } }],
      ["get_theme", {}],
    ]);
    assert.deepEqual(answers[0], { error: "Command no_such_command not found" });
    assert.equal(typeof answers[1].error, "string", JSON.stringify(answers[1]));
    assert.ok(answers[1].error.length > 0);
    assert.ok("ok" in answers[2], "a command that succeeds still answers its value");
    await drained(page);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("the settings page starts without a console error, whatever its commands answer", async () => {
    // The update check of the pages fails without a network on the bridge.
    const { page, problems } = await open("/settings.html");
    await page.getByTestId("language").waitFor();
    await drained(page);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("the pages' grant of shell operations", () => {
  test("an operation outside the grant and URLs outside their scopes are refused, quietly", realBridge, async () => {
    const { page, problems } = await open("/settings.html");
    const answers = await settle(page, [
      ["shell:window_set_size", { width: 10, height: 10 }],
      ["shell:clipboard_read_image", {}],
      ["shell:open_url", { url: "file:///etc/passwd" }],
      ["shell:http_fetch", { method: "GET", url: "file:///etc/passwd" }],
      ["shell:http_fetch", { method: "GET", url: "ftp://127.0.0.1/x" }],
      ["shell:app_version", {}],
    ]);
    assert.deepEqual(answers.slice(0, 5), [
      { error: "shell:window_set_size not allowed on window `settings`" },
      { error: "shell:clipboard_read_image not allowed on window `settings`" },
      { error: "Not allowed to open url file:///etc/passwd" },
      { error: "url not allowed on the configured scope: file:///etc/passwd" },
      { error: "url not allowed on the configured scope: ftp://127.0.0.1/x" },
    ]);
    assert.equal(typeof answers[5].ok, "string", "a granted operation answers");
    await drained(page);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
