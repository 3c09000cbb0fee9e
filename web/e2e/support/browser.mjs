// How a browser test starts: the server its pages come from, Debian's
// Chromium driven by playwright-core, a window's context and a page whose
// script errors are collected for the test to check. Chromium runs headless
// with no sandbox and no GPU (a container has neither), without QUIC and
// without its first-run pages.
//   VELMORINE_CHROMIUM    the browser binary (default /usr/bin/chromium)
//   VELMORINE_SCREENSHOT_DIR   where tests keep their screenshots (default web/e2e-output)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { startServer } from "../server.mjs";
import { external } from "./peers.mjs";

/** The web folder (the built pages are in dist/). */
export const web = new URL("../..", import.meta.url).pathname;
export const output = process.env.VELMORINE_SCREENSHOT_DIR ?? join(web, "e2e-output");

const executablePath = process.env.VELMORINE_CHROMIUM ?? "/usr/bin/chromium";
const FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run"];
// Glyphs placed alike on every run, for tests that measure text or keep screenshots of it.
const UNHINTED = ["--font-render-hinting=none"];
// None of Chromium's own traffic (updates, sync) beside the pages'.
const QUIET = ["--disable-background-networking", "--disable-component-update", "--disable-sync"];

/**
 * The server the pages come from: the one VELMORINE_WEB_BASE_URL names (the
 * loopback bridge), else the stub server of e2e/server.mjs on the built pages.
 */
export async function servePages() {
  if (external) return { url: external, close: async () => undefined };
  const server = await startServer({ root: join(web, "dist") + "/" });
  return { url: server.url, close: () => server.close() };
}

/** Chromium; `unhinted` draws text without font hinting, `quiet` keeps Chromium's own traffic off. */
export function launchBrowser({ unhinted = false, quiet = false } = {}) {
  return chromium.launch({
    executablePath, headless: true, args: [...FLAGS, ...(unhinted ? UNHINTED : []), ...(quiet ? QUIET : [])],
  });
}

/**
 * Chromium with a profile of its own, so its pages share their storage as
 * the application's windows do: `context` is the browser, `close` ends it and
 * removes the profile. `options` are playwright's for the persistent context.
 */
export async function launchProfile(options = {}) {
  const dir = mkdtempSync(join(tmpdir(), "velmorine-chromium-"));
  const remove = () => rmSync(dir, { recursive: true, force: true });
  let context;
  try {
    context = await chromium.launchPersistentContext(dir, {
      executablePath, headless: true, args: [...FLAGS, ...QUIET], timeout: 60_000, ...options,
    });
  } catch (error) {
    remove();
    throw error;
  }
  return { context, close: async () => { await context.close(); remove(); } };
}

/** A window's context: `viewport`, English, light; `options` adds to playwright's context options. */
export function newContext(browser, viewport, options = {}) {
  return browser.newContext({ viewport, locale: "en-US", colorScheme: "light", ...options });
}

/** A console message of the error level, as a problem. */
export const consoleError = (m) => m.type() === "error" && `console: ${m.text()}`;

/**
 * A new page of `context` and what went wrong on it: every script error
 * ("pageerror: …"), and whatever `console` and `response` make of a console
 * message or a response (a text to record, or nothing).
 */
export async function watchedPage(context, { console: fromConsole, response: fromResponse } = {}) {
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(`pageerror: ${e.message}`));
  if (fromConsole) page.on("console", (m) => { const problem = fromConsole(m); if (problem) problems.push(problem); });
  if (fromResponse) page.on("response", (r) => { const problem = fromResponse(r); if (problem) problems.push(problem); });
  return { page, problems };
}
