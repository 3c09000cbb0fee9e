// A stand-in for Cloudflare's Workers KV API on loopback, for the browser
// tests: namespaces of one account, their keys with values, expirations and
// metadata, and the five calls the application makes (namespace list, key
// list, bulk get, bulk write, bulk delete) in the shape the service answers
// them, inside its reply envelope. Every request is recorded, and one that
// lacks the account's bearer token is refused with the service's error.
import { createServer } from "node:http";

const API = /^\/client\/v4\/accounts\/([^/]+)\/storage\/kv\/namespaces(?:\/([^/?]+)(\/keys|\/bulk|\/bulk\/get|\/bulk\/delete))?(?:\?.*)?$/;

const envelope = (result, extra = {}) => JSON.stringify({ success: true, errors: [], messages: [], result, ...extra });
const failure = (code, message) => JSON.stringify({ success: false, errors: [{ code, message }], messages: [], result: null });

/**
 * Starts the stand-in. `namespaces` maps a namespace id to {title, keys}, where
 * keys maps a key name to {value (text), expiration?, metadata?}.
 */
export async function startWorkersKv({ account, token, namespaces }) {
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks).toString("utf8");
      const url = new URL(req.url, "http://standin");
      requests.push({ method: req.method, path: url.pathname, search: url.search, body });
      const send = (status, text) => { res.writeHead(status, { "Content-Type": "application/json" }); res.end(text); };
      if (req.headers.authorization !== `Bearer ${token}`) return send(403, failure(10000, "Authentication error"));
      const m = API.exec(req.url);
      if (!m || m[1] !== account) return send(404, failure(7003, "Could not route to " + url.pathname));
      const id = m[2] && decodeURIComponent(m[2]);
      if (!m[3]) {
        if (req.method !== "GET") return send(405, failure(10405, "Method not allowed"));
        const page = Number(url.searchParams.get("page") ?? 1);
        const perPage = Number(url.searchParams.get("per_page") ?? 20);
        const all = Object.entries(namespaces).map(([nid, n]) => ({ id: nid, title: n.title, supports_url_encoding: true }))
          .sort((a, b) => a.title.localeCompare(b.title));
        const result = all.slice((page - 1) * perPage, page * perPage);
        return send(200, envelope(result, { result_info: { page, per_page: perPage, count: result.length, total_count: all.length } }));
      }
      const ns = namespaces[id];
      if (!ns) return send(404, failure(10013, "list keys: 'namespace not found'"));
      if (m[3] === "/keys" && req.method === "GET") {
        const prefix = url.searchParams.get("prefix") ?? "";
        const limit = Number(url.searchParams.get("limit") ?? 1000);
        const start = Number(url.searchParams.get("cursor") || 0);
        const names = Object.keys(ns.keys).filter((k) => k.startsWith(prefix)).sort();
        const slice = names.slice(start, start + limit);
        const next = start + limit < names.length ? String(start + limit) : "";
        const result = slice.map((name) => {
          const { expiration, metadata } = ns.keys[name];
          return { name, ...(expiration ? { expiration } : {}), ...(metadata ? { metadata } : {}) };
        });
        return send(200, envelope(result, { result_info: { count: result.length, cursor: next } }));
      }
      if (m[3] === "/bulk/get" && req.method === "POST") {
        const { keys } = JSON.parse(body);
        const values = Object.fromEntries(keys.map((k) => {
          const entry = ns.keys[k];
          return [k, entry ? { value: entry.value, metadata: entry.metadata ?? null, expiration: entry.expiration ?? null } : null];
        }));
        return send(200, envelope({ values }));
      }
      if (m[3] === "/bulk" && req.method === "PUT") {
        for (const item of JSON.parse(body)) {
          const value = item.base64 ? Buffer.from(item.value, "base64").toString("utf8") : item.value;
          ns.keys[item.key] = { value, expiration: item.expiration ?? undefined, metadata: item.metadata ?? undefined };
        }
        return send(200, envelope({ successful_key_count: 1, unsuccessful_keys: [] }));
      }
      if (m[3] === "/bulk/delete" && req.method === "POST") {
        for (const key of JSON.parse(body)) delete ns.keys[key];
        return send(200, envelope({ successful_key_count: 1, unsuccessful_keys: [] }));
      }
      return send(405, failure(10405, "Method not allowed"));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, requests, namespaces, close: () => new Promise((resolve) => server.close(resolve)) };
}
