// The key-value browser of an S3 connection in Chromium through the real
// loopback bridge and s3rver (VELMORINE_S3_*): the buckets with the default
// first, a prefix search, a small object opened with its text and headers, an
// object above the preview limit downloaded by the back end into the chosen
// file, and a read-only connection whose console refuses a write. File
// dialogs, which a browser tab does not have, are answered by the test.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchBrowser, newContext, watchedPage } from "./support/browser.mjs";
import { answerNativeShell } from "./support/native-shell.mjs";
import { external, needs } from "./support/peers.mjs";

const endpoint = process.env.VELMORINE_S3_ENDPOINT;
const withPeer = needs("the s3rver peer");

const bucket = process.env.VELMORINE_S3_BUCKET ?? "velmorine-a";
const tag = `s3e2e${process.pid}`;
const files = mkdtempSync(join(tmpdir(), "velmorine-s3-"));
const big = Buffer.alloc(700 * 1024);
for (let i = 0; i < big.length; i++) big[i] = (i * 31 + (i >> 10)) & 0xff;

const connection = (readonly = false) => ({
  cid: `s3-${tag}-${readonly ? "ro" : "rw"}`, name: `S3 ${readonly ? "read-only" : "peer"}`,
  config: { type: "S3", options: {
    access_key: process.env.VELMORINE_S3_ACCESS_KEY ?? "", secret_key: process.env.VELMORINE_S3_SECRET_KEY ?? "",
    endpoint: endpoint ?? "", region: process.env.VELMORINE_S3_REGION ?? "", default_bucket: bucket,
    list_all_buckets: true, readonly,
  } },
});

// Every request to the peer passes a proxy that checks its signature, so the
// test's own seeding is signed with AWS's signer, the one the proxy uses.
const peerModules = createRequire(new URL("../../tests/peers/s3rver/package.json", import.meta.url));
const { SignatureV4 } = peerModules("@smithy/signature-v4");
const { Hash } = peerModules("@smithy/hash-node");
const signer = new SignatureV4({
  service: "s3", region: process.env.VELMORINE_S3_REGION ?? "us-east-1", sha256: Hash.bind(null, "sha256"),
  uriEscapePath: false, applyChecksum: false,
  credentials: { accessKeyId: process.env.VELMORINE_S3_ACCESS_KEY ?? "", secretAccessKey: process.env.VELMORINE_S3_SECRET_KEY ?? "" },
});

async function put(key, body) {
  const url = new URL(`${endpoint}/${bucket}/${key}`);
  const signed = await signer.sign({
    method: "PUT", protocol: url.protocol, hostname: url.hostname, port: Number(url.port), path: url.pathname,
    headers: { host: url.host, "content-type": "text/plain", "x-amz-content-sha256": "UNSIGNED-PAYLOAD" }, body,
  });
  const { host, ...headers } = signed.headers;  // fetch sends the same Host itself
  const r = await fetch(url, { method: "PUT", body, headers });
  assert.equal(r.status, 200, await r.text());
}

let browser;
let context;

before(async () => {
  if (!external || !endpoint) return;
  await put(`${tag}/note.txt`, "hello s3");
  await put(`${tag}/big.bin`, big);
  browser = await launchBrowser();
  context = await newContext(browser, { width: 1200, height: 760 });
  await answerNativeShell(context);
});

after(async () => {
  await browser?.close();
  rmSync(files, { recursive: true, force: true });
});

async function openWorkspace(record) {
  const { page, problems } = await watchedPage(context);
  await page.goto(`${external}/database.html?connection=${encodeURIComponent(JSON.stringify(record))}`);
  await page.getByTestId("namespace-name").filter({ hasText: bucket }).waitFor({ timeout: 20_000 });
  await page.getByLabel("Search...").fill(`${tag}/`);
  await page.locator(`[data-testid=key-list] [data-key="${tag}/note.txt"]`).waitFor({ timeout: 10_000 });
  return { page, problems };
}

describe("key-value browser on s3rver", () => {
  test("lists buckets and keys, opens an object, downloads one above the preview limit", withPeer, async () => {
    const { page, problems } = await openWorkspace(connection());
    const options = await page.locator(".kv-key-list option").evaluateAll((o) => o.map((x) => x.textContent));
    assert.equal(options[0], bucket);
    assert.ok(options.length >= 2);
    const keys = await page.locator("[data-testid=key-list] [data-key]").evaluateAll((r) => r.map((x) => x.dataset.key));
    // The bucket is the peer's, shared with the other S3 tests: this test's own keys are there.
    assert.deepEqual(keys.filter((k) => k.startsWith(`${tag}/`)).sort(), [`${tag}/big.bin`, `${tag}/note.txt`]);

    await page.locator(`[data-testid=key-list] [data-key="${tag}/note.txt"]`).click();
    const note = page.locator(`[data-testid=kv-detail][data-key="${tag}/note.txt"]`);
    await note.getByTestId("kv-value-text").waitFor();
    assert.match(await note.getByTestId("kv-value-text").inputValue(), /hello s3/);

    await page.locator(`[data-testid=key-list] [data-key="${tag}/big.bin"]`).click();
    const detail = page.locator(`[data-testid=kv-detail][data-key="${tag}/big.bin"]`);
    await detail.getByTestId("kv-footer").waitFor();
    const saved = join(files, "big.bin");
    await page.evaluate((path) => { window.__saveAnswer = path; }, saved);
    await detail.getByRole("button", { name: "Download" }).click();
    let got;
    for (let i = 0; i < 100; i++) {
      try { got = readFileSync(saved); if (got.length === big.length) break; } catch { /* not yet */ }
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(got && got.equals(big), "the downloaded file holds the object");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a read-only connection's console refuses a write", withPeer, async () => {
    const { page } = await openWorkspace(connection(true));
    await page.evaluate(() => { window.__menuAnswer = ["Console"]; });
    await page.getByRole("button", { name: "Menu" }).click();
    await page.getByTestId("kv-console").waitFor();
    const input = page.getByLabel("Command");
    await input.fill(`delete ${tag}/note.txt`);
    await input.press("Enter");
    const card = page.getByTestId("kv-card").last();
    await card.and(page.locator(":not([data-state=running])")).waitFor({ timeout: 10_000 });
    assert.match(await card.innerText(), /Read-only/);
    await page.close();
  });
});
