// For the WebKitGTK screenshot: serves the test page in place of the loopback
// bridge's database.html (keeping the bridge's own script tags) and passes
// every other request to the bridge, as if it had been asked directly.
//   node webkit-proxy.mjs BRIDGE_BASE_URL WEB_DIR PORT_FILE
import { readFileSync, writeFileSync } from "node:fs";
import { createServer, request } from "node:http";
import { extname, join } from "node:path";

const [bridgeBase, web, portFile] = process.argv.slice(2);
const bridge = new URL(bridgeBase);
const MIME = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".woff2": "font/woff2" };
const pageDir = join(web, "e2e-dist", "query");

function forward(req, res, rewrite) {
  const headers = { ...req.headers, host: bridge.host };
  if (headers.origin) headers.origin = bridge.origin;
  if (headers.referer) headers.referer = bridge.origin + "/";
  delete headers["accept-encoding"];
  const out = request({ host: bridge.hostname, port: bridge.port, path: req.url, method: req.method, headers }, (answer) => {
    if (!rewrite) { res.writeHead(answer.statusCode, answer.headers); answer.pipe(res); return; }
    let body = "";
    answer.setEncoding("utf8");
    answer.on("data", (c) => { body += c; });
    answer.on("end", () => {
      const injected = [...body.matchAll(/<script src="[^"]*__bridge[^"]*"><\/script>/g)].map((m) => m[0]).join("");
      const page = readFileSync(join(pageDir, "e2e/query-page/query.html"), "utf8").replace("<head>", `<head>${injected}`);
      const h = { ...answer.headers, "content-type": "text/html; charset=utf-8" };
      delete h["content-length"];
      res.writeHead(answer.statusCode, h);
      res.end(page);
    });
  });
  req.pipe(out);
}

const server = createServer((req, res) => {
  const path = new URL(req.url, "http://x").pathname;
  if (path.startsWith("/e2e-query/")) {
    try {
      const file = path.slice("/e2e-query/".length);
      res.writeHead(200, { "content-type": MIME[extname(file)] ?? "application/octet-stream" });
      res.end(readFileSync(join(pageDir, file)));
    } catch { res.writeHead(404); res.end(); }
    return;
  }
  forward(req, res, /\/database\.html$/.test(path) && req.url.includes("query-page"));
});
server.listen(0, "127.0.0.1", () => writeFileSync(portFile, String(server.address().port)));
