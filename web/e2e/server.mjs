// A tiny static server for web/dist with a stub command bridge, so the pages
// can run in headless Chromium before (and apart from) the shell's own
// loopback bridge. Pages get the same strict content security policy as in
// the desktop shell. Test-only control endpoints live under /__stub/.
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { aiAnswer } from "./support/ai-stub.mjs";

// The content type of a rejected command (platform/shell/include/platform/page_security.hpp).
export const REJECTION_TYPE = "application/vnd.velmorine.rejection+json";

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".json": "application/json",
  ".wasm": "application/wasm",
};

// style-src as the shell's (platform/shell/src/page_security.cpp): the code editor writes its theme's token colours into style elements.
export const CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src 'self'; worker-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

export const TEST_CONNECTION = { cid: "6f1c2f1e-5b0a-4c55-9d8e-1f2a3b4c5d6e", name: "Local Postgres", config: { type: "PostgreSQL", options: {} } };

/** The 95-byte sql_query reply: column id int4, one row [7], 1 row affected, 3 ms. */
export function queryReply() {
  const enc = new TextEncoder();
  const text = (s) => { const b = enc.encode(s); return [0x0d, b.length, ...b]; };
  return Buffer.from([
    0x16, 4, ...text("columns"), 0x13, 1, 0x16, 2, ...text("name"), ...text("id"), ...text("datatype"), ...text("int4"),
    ...text("rows"), 0x13, 1, 0x13, 1, 0x07, 7, 0, 0, 0,
    ...text("rows_affected"), 0x0b, 1, 0, 0, 0, 0, 0, 0, 0, ...text("duration"), 0x08, 3, 0, 0, 0,
  ]);
}

function freshState() {
  return {
    theme: "auto",
    updateAvailable: null, // unknown until a page has run the check
    storage: new Map(), // `${cid}\u0000${key}` -> JSON text
    connections: [TEST_CONNECTION, { cid: "0b6f8e1a-2c3d-4e5f-8a9b-0c1d2e3f4a5b", name: "Cache", config: { type: "Redis", options: {} } }],
    log: [],
    nextBackupId: 0,
    answers: new Map(), // command -> the reply a test set with /__stub/answer
  };
}

const DUMP_TOOLS = { SQLite: ["sqlite3_path", "sqlite3"], DuckDB: ["duckdb_path", "duckdb"], PostgreSQL: ["pg_dump_path", "pg_dump"], MySQL: ["mysqldump_path", "mysqldump"], Redis: ["redis_cli_path", "redis-cli"] };

/** A stand-in for the back end's preview: the program and where it reads from; the tests emit the run's events themselves. */
function backupPreview(config) {
  const tool = DUMP_TOOLS[config?.type];
  if (!tool || typeof config.options !== "object" || config.options === null) return null;
  const o = config.options;
  const program = o[tool[0]] || tool[1];
  return "database_path" in o ? `${program} ${o.database_path} .dump` : `${program} --host ${o.host} --port ${o.port}`;
}

/** The stub's command table: what the pages need to start and what the tests drive. */
function answer(state, cmd, args) {
  const ok = (value) => ({ status: 200, json: value === undefined ? null : value });
  // A rejected command answers 200 with the rejection type, as the shells do.
  const fail = (text) => ({ status: 200, rejected: true, json: text });
  const key = () => `${args.cid}\u0000${args.key}`;
  if (state.answers.has(cmd)) return state.answers.get(cmd);
  switch (cmd) {
    case "get_theme": return ok(state.theme);
    case "set_theme":
      if (!["auto", "light", "dark"].includes(args.theme)) return fail("invalid theme");
      state.theme = args.theme;
      return ok(null);
    case "connection_list": return ok(state.connections);
    case "get_storage": return ok(state.storage.get(key()) ?? null);
    case "set_storage": state.storage.set(key(), args.value); return ok(null);
    case "delete_storage": state.storage.delete(key()); return ok(null);
    case "connect": return args.config?.type === "Broken" ? fail("Connection refused") : ok(null);
    case "close": return ok(null);
    case "new_database_window": return args.connection?.config?.type === "Redis" ? fail("Window open failed") : ok(null);
    case "sql_query": return { status: 200, bytes: queryReply() };
    case "sql_select": return { status: 200, bytes: Buffer.from([0x13, 1, 0x13, 1, 0x0b, 1, 0, 0, 0, 0, 0, 0, 0]) };
    case "backup_command_preview": {
      const line = backupPreview(args.config);
      return line === null ? fail("invalid args `config` for command `backup_command_preview`: missing field `type`") : ok(line);
    }
    case "start_backup": {
      const line = backupPreview(args.config);
      if (line === null) return fail("invalid args `config` for command `start_backup`");
      if (line.startsWith("missing-tool ")) return fail('Failed to run command: Os { code: 2, kind: NotFound, message: "No such file or directory" }');
      return ok(state.nextBackupId++);
    }
    case "cancel_backup": return ok(null);
    case "get_app_update_available": return ok(state.updateAvailable);
    case "set_app_update_available": state.updateAvailable = Boolean(args.available); return ok(null);
    case "shell:updater_check": return ok({ available: true, version: "3.1.6" });
    case "get_wait_app_restart": return ok(false);
    case "is_portable": return ok(true); // as the back end answers
    case "get_connections_search": return ok("");
    case "shell:window_is_maximized": return ok(false);
    case "shell:app_version": return ok("3.1.5");
    case "shell:menu_popup": return ok(null);
    default:
      if (aiAnswer(state, cmd, args)) return aiAnswer(state, cmd, args);
      if (cmd.startsWith("shell:") || cmd.startsWith("show_") || cmd.startsWith("set_") || cmd === "new_database_window") return ok(null);
      return fail(`Command ${cmd} not found`);
  }
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

export async function startServer({ root, port = 0 }) {
  let state = freshState();
  const clients = new Set(); // { label, res }

  const broadcast = (event, payload) => {
    const data = `data: ${JSON.stringify({ event, payload })}\n\n`;
    for (const c of clients) c.res.write(data);
  };

  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, "http://127.0.0.1");
      const label = req.headers["x-window-label"] ?? "";
      if (url.pathname.startsWith("/__stub/invoke/") && req.method === "POST") {
        const cmd = decodeURIComponent(url.pathname.slice("/__stub/invoke/".length));
        const args = JSON.parse((await readBody(req)) || "{}");
        state.log.push({ label, cmd, args });
        const out = answer(state, cmd, args);
        if (out.bytes) {
          res.writeHead(200, { "Content-Type": "application/octet-stream" });
          return res.end(out.bytes);
        }
        res.writeHead(out.status, { "Content-Type": out.rejected ? REJECTION_TYPE : "application/json" });
        return res.end(JSON.stringify(out.json));
      }
      if (url.pathname === "/__stub/emit" && req.method === "POST") {
        const { event, payload } = JSON.parse(await readBody(req));
        if (label) state.log.push({ label, cmd: "emit", args: { event, payload } });
        broadcast(event, payload);
        res.writeHead(200);
        return res.end();
      }
      if (url.pathname === "/__stub/events") {
        res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-store", Connection: "keep-alive" });
        res.write(": open\n\n");
        const client = { label: url.searchParams.get("label") ?? "", res };
        clients.add(client);
        req.on("close", () => clients.delete(client));
        return;
      }
      if (url.pathname === "/__stub/clients") {
        res.writeHead(200, { "Content-Type": "application/json" });
        return res.end(JSON.stringify([...clients].map((c) => c.label)));
      }
      if (url.pathname === "/__stub/log") {
        res.writeHead(200, { "Content-Type": "application/json" });
        return res.end(JSON.stringify(state.log));
      }
      // A test's own answer to one command until the next reset: {cmd, base64} for a binary reply, or {cmd, json}.
      if (url.pathname === "/__stub/answer" && req.method === "POST") {
        const { cmd, base64, json } = JSON.parse(await readBody(req));
        state.answers.set(cmd, base64 === undefined ? { status: 200, json } : { status: 200, bytes: Buffer.from(base64, "base64") });
        res.writeHead(200);
        return res.end();
      }
      if (url.pathname === "/__stub/reset" && req.method === "POST") {
        state = freshState();
        res.writeHead(200);
        return res.end();
      }
      if (url.pathname === "/__stub/bridge.js") {
        const body = await readFile(new URL("./stub-bridge.js", import.meta.url));
        res.writeHead(200, { "Content-Type": MIME[".js"], "Cache-Control": "no-store" });
        return res.end(body);
      }

      const path = normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, "");
      const file = join(root, path === "/" ? "connections.html" : path);
      if (!file.startsWith(root)) {
        res.writeHead(403);
        return res.end();
      }
      let body = await readFile(file);
      const type = MIME[extname(file)] ?? "application/octet-stream";
      const headers = { "Content-Type": type, "Cache-Control": "no-store" };
      if (extname(file) === ".html") {
        headers["Content-Security-Policy"] = CSP;
        const pageLabel = url.searchParams.get("label") ?? path.replace(/^\/|\.html$/g, "");
        const globals = {};
        if (path === "/database.html" || path === "/backup.html") globals.__CONNECTION = url.searchParams.get("connection") ?? JSON.stringify(TEST_CONNECTION);
        if (url.searchParams.has("tab")) globals.__DEFAULT_TAB = url.searchParams.get("tab");
        const src = `/__stub/bridge.js?label=${encodeURIComponent(pageLabel)}&globals=${encodeURIComponent(JSON.stringify(globals))}`;
        body = Buffer.from(body.toString("utf8").replace("<head>", `<head>\n    <script src="${src.replace(/&/g, "&amp;")}"></script>`));
      }
      res.writeHead(200, headers);
      res.end(body);
    } catch (error) {
      res.writeHead(error?.code === "ENOENT" ? 404 : 500);
      res.end(String(error?.message ?? error));
    }
  });

  await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  const { port: bound } = server.address();
  return {
    url: `http://127.0.0.1:${bound}`,
    close: () => new Promise((resolve) => {
      for (const c of clients) c.res.end();
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}

// Run alone to look at the pages by hand: node e2e/server.mjs [port]
if (import.meta.url === `file://${process.argv[1]}`) {
  const root = new URL("../dist/", import.meta.url).pathname;
  const { url } = await startServer({ root, port: Number(process.argv[2] ?? 0) });
  console.log(`serving ${root} at ${url}`);
}
