// The shell's HTTP client as a page reaches it: a page in Chromium calls the
// "shell:http_fetch*" operations through the real loopback bridge, against a
// server of this test on 127.0.0.1. Only meaningful against the real bridge
// (VELMORINE_WEB_BASE_URL); the stub server answers every shell operation with null.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, describe, test } from "node:test";
import { launchProfile } from "./support/browser.mjs";
import { external } from "./support/peers.mjs";

describe("HTTP requests of a page through the shell", { skip: external ? false : "needs the real loopback bridge" }, () => {
  let server;
  let origin;
  let profile;
  let context;

  before(async () => {
    // POST /stream answers in two chunks, the first echoing the request body.
    server = createServer((req, res) => {
      const parts = [];
      req.on("data", (d) => parts.push(d));
      req.on("end", () => {
        if (req.url !== "/stream") {
          res.writeHead(418, "I'm a teapot", { "content-type": "text/plain" });
          res.end("short and stout");
          return;
        }
        res.writeHead(200, { "content-type": "text/event-stream", "x-method": req.method });
        res.write(`first:${Buffer.concat(parts).toString()}\n`);
        setTimeout(() => res.end("second\n"), 100);
      });
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    profile = await launchProfile();
    context = profile.context;
  });

  after(async () => {
    await profile?.close();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  });

  test("a request is sent, its body streams in and ends, and bad requests are refused", async () => {
    const page = await context.newPage();
    await page.goto(external + "/connections.html");
    await page.getByTestId("window-title").waitFor();
    const result = await page.evaluate(async (origin) => {
      const ipc = window.__VELMORINE_IPC__;
      const rid = await ipc.invoke("shell:http_fetch", {
        method: "POST", url: origin + "/stream", headers: [["content-type", "text/plain"]], body: btoa("hello"),
      });
      const head = await ipc.invoke("shell:http_fetch_send", { rid });
      let body = "";
      let reads = 0;
      for (;;) {
        const bytes = new Uint8Array(await ipc.invoke("shell:http_fetch_read_body", { rid }));
        reads += 1;
        body += new TextDecoder().decode(bytes.subarray(0, bytes.length - 1));
        if (bytes[bytes.length - 1] === 1) break;
      }
      const teapot = await ipc.invoke("shell:http_fetch_send", {
        rid: await ipc.invoke("shell:http_fetch", { method: "GET", url: origin + "/other", headers: [] }),
      });
      const unsent = await ipc.invoke("shell:http_fetch", { method: "GET", url: origin + "/other", headers: [] });
      await ipc.invoke("shell:http_fetch_cancel", { rid: unsent });
      const refused = await ipc.invoke("shell:http_fetch", { method: "GET", url: "file:///etc/passwd", headers: [] })
        .then(() => "resolved", (e) => e);
      const gone = await ipc.invoke("shell:http_fetch_send", { rid: unsent }).then(() => "resolved", (e) => e);
      return { head, body, reads, teapot: [teapot.status, teapot.statusText], refused, gone, unsent };
    }, origin);
    assert.equal(result.head.status, 200);
    assert.equal(result.head.url, origin + "/stream");
    assert.deepEqual(result.head.headers.find(([name]) => name.toLowerCase() === "x-method"), ["x-method", "POST"]);
    assert.equal(result.body, "first:hello\nsecond\n");
    assert.ok(result.reads >= 2, `${result.reads} reads`);
    assert.deepEqual(result.teapot, [418, "I'm a teapot"]);
    assert.equal(result.refused, "url not allowed on the configured scope: file:///etc/passwd");
    assert.equal(result.gone, `unknown HTTP request resource id: ${result.unsent}`);
    await page.close();
  });
});
