import { describe, expect, it } from "vitest";
import { httpFetch } from "../src/shell";
import { installBridge } from "./support";

interface Deferred<T> { promise: Promise<T>; resolve: (value: T) => void; reject: (reason: unknown) => void }

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

/** A read_body reply: the chunk and the end flag. */
function chunk(text: string, finished: boolean): ArrayBuffer {
  const data = new TextEncoder().encode(text);
  const out = new Uint8Array(data.length + 1);
  out.set(data);
  out[data.length] = finished ? 1 : 0;
  return out.buffer;
}

function decodeBase64(text: string): Uint8Array {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

const head = (extra: object = {}) => ({
  status: 200, statusText: "OK", url: "https://api.example/v1/final", headers: [["content-type", "text/plain"]], rid: 7, ...extra,
});

/** A shell whose replies the test scripts: read_body answers come from `reads` in order. */
function shell(options: {
  send?: () => unknown;
  reads?: (() => unknown)[];
  fetch?: () => unknown;
} = {}) {
  const reads = [...(options.reads ?? [])];
  return installBridge((cmd) => {
    switch (cmd) {
      case "shell:http_fetch": return options.fetch ? options.fetch() : 7;
      case "shell:http_fetch_send": return options.send ? options.send() : head();
      case "shell:http_fetch_read_body": {
        const next = reads.shift();
        return next ? next() : Promise.reject("unknown HTTP request resource id: 7");
      }
      default: return null;
    }
  });
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("httpFetch", () => {
  it("sends method, headers and body and streams the response", async () => {
    const { calls } = shell({
      send: () => head({ status: 201, statusText: "Created", headers: [["content-type", "text/event-stream"], ["x-a", "1"]] }),
      reads: [() => chunk("data: a\n\n", false), () => chunk("data: b\n\n", false), () => chunk("", true)],
    });
    const response = await httpFetch("https://api.example/v1/messages", {
      method: "post",
      headers: { "x-api-key": "k", "anthropic-version": "2023-06-01", "content-type": "application/json" },
      body: JSON.stringify({ model: "m" }),
    });
    expect(response.status).toBe(201);
    expect(response.statusText).toBe("Created");
    expect(response.url).toBe("https://api.example/v1/final");
    expect(response.headers.get("Content-Type")).toBe("text/event-stream");
    expect(response.headers.get("x-a")).toBe("1");
    expect(await response.text()).toBe("data: a\n\ndata: b\n\n");

    const fetchArgs = calls[0]!.args as { body: string };
    expect(calls[0]).toEqual({
      cmd: "shell:http_fetch",
      args: {
        method: "POST",
        url: "https://api.example/v1/messages",
        headers: [["anthropic-version", "2023-06-01"], ["content-type", "application/json"], ["x-api-key", "k"]],
        body: fetchArgs.body,
        connectTimeout: undefined,
        maxRedirections: undefined,
      },
    });
    expect(new TextDecoder().decode(decodeBase64(fetchArgs.body))).toBe('{"model":"m"}');
    expect(calls.map((c) => c.cmd)).toEqual([
      "shell:http_fetch", "shell:http_fetch_send",
      "shell:http_fetch_read_body", "shell:http_fetch_read_body", "shell:http_fetch_read_body",
    ]);
    expect(calls.slice(1).every((c) => (c.args as { rid: number }).rid === 7)).toBe(true);
  });

  it.each<[string, () => BodyInit, number[], string | undefined]>([
    ["text", () => "hé", [0x68, 0xc3, 0xa9], "text/plain;charset=UTF-8"],
    ["bytes", () => new Uint8Array([0, 255, 1]), [0, 255, 1], undefined],
    ["an ArrayBuffer", () => new Uint8Array([9, 8]).buffer, [9, 8], undefined],
    ["a Blob", () => new Blob(["ab"], { type: "application/x-test" }), [0x61, 0x62], "application/x-test"],
    ["form parameters", () => new URLSearchParams({ a: "1 2" }), [...new TextEncoder().encode("a=1+2")],
      "application/x-www-form-urlencoded;charset=UTF-8"],
  ])("sends %s as its bytes with the matching content type", async (_name, body, bytes, contentType) => {
    const { calls } = shell({ reads: [() => chunk("", true)] });
    await httpFetch("http://localhost:11434/v1/chat", { method: "PUT", body: body() });
    const args = calls[0]!.args as { body: string; headers: [string, string][] };
    expect([...decodeBase64(args.body)]).toEqual(bytes);
    expect(new Map(args.headers).get("content-type")).toBe(contentType);
  });

  it("sends a GET without body, with the shell's own options and a Request as input", async () => {
    const { calls } = shell({ reads: [() => chunk("[]", true)] });
    const request = new Request("https://api.example/v1/models", { headers: { Authorization: "Bearer k" } });
    const response = await httpFetch(request, { connectTimeout: 5000, maxRedirections: 0 });
    expect(await response.json()).toEqual([]);
    expect(calls[0]!.args).toEqual({
      method: "GET", url: "https://api.example/v1/models", headers: [["authorization", "Bearer k"]], body: null,
      connectTimeout: 5000, maxRedirections: 0,
    });
  });

  it("rejects with the back end's text as a network error", async () => {
    shell({ fetch: () => Promise.reject("url not allowed on the configured scope: file:///etc/passwd") });
    await expect(httpFetch("file:///etc/passwd")).rejects.toThrow(
      new TypeError("url not allowed on the configured scope: file:///etc/passwd"));

    shell({ send: () => Promise.reject("Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server") });
    const failure = await httpFetch("http://127.0.0.1:9/").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(TypeError);
    expect((failure as Error).message).toBe("Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server");
  });

  it("errors the body stream when a read fails", async () => {
    shell({ reads: [() => chunk("part", false), () => Promise.reject("Recv failure: Connection reset by peer")] });
    const response = await httpFetch("https://api.example/stream");
    await expect(response.text()).rejects.toThrow(new TypeError("Recv failure: Connection reset by peer"));
  });

  it("does not call the shell when already aborted", async () => {
    const { calls } = shell();
    const controller = new AbortController();
    controller.abort();
    const failure = await httpFetch("https://api.example/", { signal: controller.signal }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(DOMException);
    expect((failure as DOMException).name).toBe("AbortError");
    expect(calls).toEqual([]);
  });

  it("cancels the request when aborted while sending", async () => {
    const send = deferred<unknown>();
    const { calls } = shell({ send: () => send.promise });
    const controller = new AbortController();
    const pending = httpFetch("https://api.example/", { signal: controller.signal });
    await flush();
    controller.abort();
    send.reject("Request cancelled");
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    expect(calls.map((c) => c.cmd)).toEqual(["shell:http_fetch", "shell:http_fetch_send", "shell:http_fetch_cancel"]);
    expect(calls[2]!.args).toEqual({ rid: 7 });
  });

  it("errors the body with the abort reason when aborted while reading", async () => {
    const second = deferred<unknown>();
    const { calls } = shell({ reads: [() => chunk("one", false), () => second.promise] });
    const controller = new AbortController();
    const response = await httpFetch("https://api.example/", { signal: controller.signal });
    const reader = response.body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe("one");
    const next = reader.read();
    await flush();
    controller.abort();
    second.reject("Request cancelled");
    await expect(next).rejects.toMatchObject({ name: "AbortError" });
    expect(calls.at(-1)).toEqual({ cmd: "shell:http_fetch_cancel", args: { rid: 7 } });
  });

  it("cancels the body when the reader cancels", async () => {
    const { calls } = shell({ reads: [() => chunk("one", false), () => new Promise(() => undefined)] });
    const response = await httpFetch("https://api.example/");
    const reader = response.body!.getReader();
    await reader.read();
    await reader.cancel();
    await flush();
    expect(calls.at(-1)).toEqual({ cmd: "shell:http_fetch_cancel_body", args: { rid: 7 } });
    expect(calls.filter((c) => c.cmd === "shell:http_fetch_read_body").length).toBeLessThanOrEqual(2);
  });

  it("frees a response that has no body at once", async () => {
    const { calls } = shell({ send: () => head({ status: 204, statusText: "No Content", headers: [] }) });
    const response = await httpFetch("https://api.example/", { method: "DELETE" });
    expect(response.status).toBe(204);
    expect(response.body).toBeNull();
    expect(calls.map((c) => c.cmd)).toEqual(["shell:http_fetch", "shell:http_fetch_send", "shell:http_fetch_cancel_body"]);
  });
});
