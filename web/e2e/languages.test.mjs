// Every page in every interface language: no label may read as its English
// text when the text table translates that text. The pages are the built ones
// on the stub bridge (e2e/server.mjs); the table is the one the pages are
// built from, bundled here so the test reads the same keys. Labels are the
// page's text nodes and its title, aria-label and placeholder attributes;
// a label is also read in the parts a separator joins ("Tool - Allow",
// "Previous Page / Next Page"). Editor contents are data, not labels.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import { chromium } from "playwright-core";
import { rolldown } from "rolldown";
import { startServer, TEST_CONNECTION } from "./server.mjs";
import { external } from "./support/peers.mjs";

const web = new URL("..", import.meta.url).pathname;
const onStub = { skip: external ? "walks the stub bridge's pages" : false };
const LANGUAGES = ["de", "fr-FR", "zh-CN", "ja"];
const REDIS = { cid: "0b6f8e1a-2c3d-4e5f-8a9b-0c1d2e3f4a5b", name: "Cache", config: { type: "Redis", options: {} } };
const withConnection = (c) => `connection=${encodeURIComponent(JSON.stringify(c))}`;
const PAGES = [
  "/connections.html",
  ...["general", "editor", "table", "providers", "agents", "keyboard-shortcuts"].map((tab) => `/settings.html?tab=${tab}`),
  `/backup.html?${withConnection(TEST_CONNECTION)}`,
  `/database.html?${withConnection(TEST_CONNECTION)}`,
  `/database.html?${withConnection(REDIS)}`,
];

let server;
let browser;
let work;
let texts;

/** The plain texts as the pages have them: key -> language -> text. */
async function loadTexts() {
  const bundle = await rolldown({ input: join(web, "src/shared/i18n/texts.ts"), logLevel: "silent" });
  const { output } = await bundle.generate({ format: "esm" });
  const file = join(work, "texts.mjs");
  writeFileSync(file, output[0].code);
  return (await import(pathToFileURL(file).href)).texts;
}

/** English text -> the keys whose translation into `language` differs from it. */
function untranslatedIn(language) {
  const byEnglish = new Map();
  for (const [key, entry] of Object.entries(texts)) {
    const list = byEnglish.get(entry.en) ?? [];
    list.push({ key, same: entry[language] === entry.en });
    byEnglish.set(entry.en, list);
  }
  // A text that some key keeps as it is in this language (a loanword) is no finding.
  return new Map([...byEnglish].filter(([, keys]) => keys.every((k) => !k.same)).map(([en, keys]) => [en, keys.map((k) => k.key)]));
}

before(async () => {
  if (external) return;
  work = mkdtempSync(join(tmpdir(), "velmorine-languages-"));
  texts = await loadTexts();
  server = await startServer({ root: join(web, "dist") + "/" });
  browser = await chromium.launch({
    executablePath: process.env.VELMORINE_CHROMIUM ?? "/usr/bin/chromium", headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run"],
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Every label of the page: text nodes and labelling attributes, with where each was found. */
function labelsOf(page) {
  return page.evaluate(() => {
    const skip = (el) => !el || el.closest("script, style, .monaco-editor, pre, code, textarea");
    const where = (el) => `${el.tagName.toLowerCase()}${el.dataset.testid ? `[data-testid=${el.dataset.testid}]` : ""}${el.className && typeof el.className === "string" ? "." + el.className.split(" ")[0] : ""}`;
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
      const node = walker.currentNode;
      if (skip(node.parentElement)) continue;
      const text = node.nodeValue.trim();
      if (text) found.push({ text, where: where(node.parentElement) });
    }
    for (const el of document.body.querySelectorAll("[title], [aria-label], [placeholder]")) {
      if (skip(el)) continue;
      for (const name of ["title", "aria-label", "placeholder"]) {
        const text = el.getAttribute(name)?.trim();
        if (text) found.push({ text, where: `${where(el)}@${name}` });
      }
    }
    return found;
  });
}

const parts = (text) => [text, ...text.split(/\s+[-/|·]\s+/).filter((p) => p !== text)];

async function findings(context, language, path) {
  const page = await context.newPage();
  try {
    await page.goto(server.url + path);
    await page.getByTestId("window-title").waitFor();
    // The page settles: its first loads answer and the texts of their results are drawn.
    await page.waitForLoadState("networkidle");
    assert.equal(await page.evaluate(() => localStorage.getItem("language")), language);
    const english = untranslatedIn(language);
    const out = [];
    for (const { text, where } of await labelsOf(page)) {
      for (const part of parts(text)) {
        const keys = english.get(part);
        if (keys) out.push(`${path.split("?")[0]} ${where}: "${part}" (${keys.join(", ")})`);
      }
    }
    return [...new Set(out)];
  } finally {
    await page.close();
  }
}

/**
 * The findings of every page in the language. Pages load three at a time: each
 * holds an event stream open, and the browser allows six connections a server.
 */
async function walk(language) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, locale: "en-US" });
  await context.addInitScript((l) => localStorage.setItem("language", l), language);
  try {
    const found = [];
    for (let i = 0; i < PAGES.length; i += 3) {
      found.push(...(await Promise.all(PAGES.slice(i, i + 3).map((path) => findings(context, language, path)))).flat());
    }
    return found;
  } finally {
    await context.close();
  }
}

describe("interface languages", () => {
  for (const language of LANGUAGES) {
    test(`every page in ${language} shows no English label the text table translates`, onStub, async () => {
      assert.deepEqual(await walk(language), []);
    });
  }

  test("the walk finds an English label: the table's English texts shown in German are reported", onStub, async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.setContent(`<body><span>${texts.expiration.en}</span><button title="${texts.tool.en} - ${texts.allow.de}"></button><span>${texts.port.en}</span></body>`);
    const english = untranslatedIn("de");
    const seen = (await labelsOf(page)).flatMap(({ text }) => parts(text).filter((p) => english.has(p)));
    await context.close();
    // "Port" is the same word in German, so it is no finding.
    assert.deepEqual(seen, [texts.expiration.en, texts.tool.en]);
  });
});
