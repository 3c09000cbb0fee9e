// A bare DevTools-protocol client for headless Chromium, for the benchmarks
// that must time a page the way a window of the application runs it: a driver
// library turns on the Network domain for every page, and Chromium then hands
// it each request's body, which a window never pays. Here only what the caller
// enables is on. Needs Node's WebSocket (node --experimental-websocket on 20).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** `promise`, or an error naming `what` once `ms` have passed. */
export function within(ms, what, promise) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };

/** Starts Chromium on a fresh profile and connects to its browser target. */
export async function launch({ executable = process.env.VELMORINE_CHROMIUM || "/usr/bin/chromium", timeout = 30_000 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "velmorine-cdp-"));
  const args = ["--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-port=0", `--user-data-dir=${profile}`, "about:blank"];
  // Its own process group, so that close() can end the browser's helpers with it if it hangs.
  const child = spawn(executable, args, { stdio: ["ignore", "ignore", "pipe"], detached: true });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  let ws;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 0;

  async function close() {
    if (ws?.readyState === WebSocket.OPEN) await within(5_000, "Browser.close", send("Browser.close")).catch(() => {});
    ws?.close();
    if (child.exitCode === null && child.signalCode === null) {
      const gone = await within(5_000, "chromium's exit", exited).then(() => true, () => false);
      if (!gone) { try { process.kill(-child.pid, "SIGKILL"); } catch {} await within(5_000, "chromium's exit", exited).catch(() => {}); }
    }
    // Its helpers outlive it for a moment, until they are reaped; wait for them (bounded).
    for (let i = 0; i < 100 && alive(-child.pid); i++) await new Promise((resolve) => setTimeout(resolve, 50));
    rmSync(profile, { recursive: true, force: true });
  }

  /** One command; its result, or an error with the protocol's message. */
  function send(method, params = {}, sessionId = undefined, ms = 60_000) {
    const id = ++nextId;
    const answer = new Promise((resolve, reject) => pending.set(id, { resolve, reject, method }));
    ws.send(JSON.stringify({ id, method, params, sessionId }));
    return within(ms, method, answer).finally(() => pending.delete(id));
  }

  /** Calls `fn(params, sessionId)` on each `method` event; returns the call that stops it. */
  function on(method, fn) {
    if (!listeners.has(method)) listeners.set(method, new Set());
    listeners.get(method).add(fn);
    return () => listeners.get(method).delete(fn);
  }

  /** The next `method` event of `sessionId`. */
  function waitFor(method, sessionId, ms = 60_000) {
    let off;
    const seen = new Promise((resolve) => { off = on(method, (params, sid) => { if (sid === sessionId) resolve(params); }); });
    return within(ms, method, seen).finally(() => off());
  }

  /** An expression's value in the page (awaited when it is a promise); its exception is thrown here. */
  async function evaluate(sessionId, expression, ms = 60_000) {
    const r = await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true }, sessionId, ms);
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
    return r.result.value;
  }

  /** A new tab, attached in flat mode; its session id. */
  async function newPage() {
    const { targetId } = await send("Target.createTarget", { url: "about:blank" });
    return (await send("Target.attachToTarget", { targetId, flatten: true })).sessionId;
  }

  try {
    const address = await within(timeout, "chromium's DevTools address", new Promise((resolve, reject) => {
      let text = "";
      child.on("error", reject);
      child.on("exit", (code) => reject(new Error(`chromium exited ${code}: ${text.slice(-400)}`)));
      // Read on to the end even once the address is in, or a full pipe would stall the browser.
      child.stderr.on("data", (b) => {
        if (text.length > 65536) return;
        text += b;
        const m = /DevTools listening on (ws:\/\/\S+)/.exec(text);
        if (m) { text = ""; resolve(m[1]); }
      });
    }));
    ws = new WebSocket(address);
    await within(timeout, "the DevTools connection", new Promise((resolve, reject) => {
      ws.addEventListener("open", resolve, { once: true });
      ws.addEventListener("error", () => reject(new Error(`cannot connect to ${address}`)), { once: true });
    }));
    ws.addEventListener("message", ({ data }) => {
      const m = JSON.parse(data);
      if (m.id === undefined) { for (const fn of listeners.get(m.method) ?? []) fn(m.params, m.sessionId); return; }
      const call = pending.get(m.id);
      if (!call) return;
      if (m.error) call.reject(new Error(`${call.method}: ${m.error.message}${m.error.data ? ` (${m.error.data})` : ""}`));
      else call.resolve(m.result);
    });
    ws.addEventListener("close", () => { for (const call of pending.values()) call.reject(new Error(`${call.method}: the DevTools connection closed`)); });
  } catch (error) {
    await close();
    throw error;
  }
  return { send, on, waitFor, evaluate, newPage, close };
}
