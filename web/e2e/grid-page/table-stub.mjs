// A SQLite table for the database window on the stub bridge: "orders" (id
// INTEGER, the primary key; note TEXT) of n rows, answered to sql_select and
// sql_query as the back end answers them (packed replies), so the real
// workspace lists it, opens it and edits it. For Chromium the two commands
// are routed (routeTable); for WebKitGTK, which has no routing, a server in
// front of the stub server answers them (startTableServer).
import { createServer, request } from "node:http";
import { startServer } from "../server.mjs";

export const TABLE_CONNECTION = { cid: "6f1c2f1e-5b0a-4c55-9d8e-1f2a3b4c5d6e", name: "Orders", config: { type: "SQLite", options: { path: "/tmp/orders.db" } } };

/** One value in the reply encoding (the tags of src/shared/decoder/reader.ts). */
export function packValue(value, out = []) {
  const le = (n, width) => { for (let i = 0; i < width; i++) out.push(Math.floor(n / 2 ** (8 * i)) & 255); };
  const counted = (n, tags) => { if (n < 256) out.push(tags[0], n); else { out.push(tags[1]); le(n, 4); } };
  if (value === null || value === undefined) out.push(0);
  else if (typeof value === "boolean") out.push(value ? 1 : 2);
  else if (typeof value === "number" && Number.isInteger(value) && Math.abs(value) < 2 ** 31) { out.push(7); le(value >>> 0, 4); }
  else if (typeof value === "number") { const b = Buffer.alloc(8); b.writeDoubleLE(value); out.push(12, ...b); }
  else if (typeof value === "string") { const b = Buffer.from(value); counted(b.length, [13, 15]); out.push(...b); }
  else if (Array.isArray(value)) { counted(value.length, [19, 21]); for (const v of value) packValue(v, out); }
  else { const entries = Object.entries(value); counted(entries.length, [22, 24]); for (const [k, v] of entries) { packValue(k, out); packValue(v, out); } }
  return out;
}

/** The packed answer of sql_select or sql_query for the table of n rows; null for any other command. */
export function tableAnswer(cmd, args, n) {
  const sql = String(args?.sql ?? "");
  let value;
  if (cmd === "sql_select") {
    if (/FROM sqlite_master WHERE type IN/.test(sql)) value = [["orders", "table"]];
    else if (/pragma_table_info/.test(sql)) value = [["id", "INTEGER", 1, null, 1], ["note", "TEXT", 0, null, 0]];
    else if (/count\s*\(/i.test(sql)) value = [[n]];
    else value = [];
  } else if (cmd === "sql_query") {
    const limit = Number(/LIMIT (\d+)/i.exec(sql)?.[1] ?? n);
    const offset = Number(/OFFSET (\d+)/i.exec(sql)?.[1] ?? 0);
    const rows = [];
    for (let r = offset; r < Math.min(n, offset + limit); r++) rows.push([r + 1, `note ${r + 1}`]);
    value = { columns: [{ name: "id", datatype: "INTEGER" }, { name: "note", datatype: "TEXT" }], rows, rows_affected: null, duration: 1 };
  } else return null;
  return Buffer.from(packValue(value));
}

const SQL_COMMAND = /\/__stub\/invoke\/(sql_select|sql_query)$/;

/** Answers the table's commands in a Playwright browser context. */
export async function routeTable(context, n) {
  await context.route(SQL_COMMAND, async (route) => {
    const cmd = SQL_COMMAND.exec(new URL(route.request().url()).pathname)[1];
    await route.fulfill({ status: 200, contentType: "application/octet-stream", body: tableAnswer(cmd, route.request().postDataJSON(), n) });
  });
}

/** The stub server for `root` behind a server that answers the table's commands; `url` and `close`. */
export async function startTableServer({ root, rows }) {
  const stub = await startServer({ root });
  const upstream = new URL(stub.url);
  const front = createServer((req, res) => {
    const m = SQL_COMMAND.exec(req.url);
    if (m) {
      let body = "";
      req.on("data", (c) => { body += c; });
      req.on("end", () => {
        res.writeHead(200, { "Content-Type": "application/octet-stream" });
        res.end(tableAnswer(m[1], JSON.parse(body || "{}"), rows));
      });
      return;
    }
    const forward = request({ host: upstream.hostname, port: upstream.port, path: req.url, method: req.method, headers: req.headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    forward.on("error", () => res.destroy());
    req.pipe(forward);
  });
  await new Promise((resolve) => front.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${front.address().port}`,
    close: async () => {
      front.closeAllConnections?.();
      await new Promise((resolve) => front.close(resolve));
      await stub.close();
    },
  };
}
