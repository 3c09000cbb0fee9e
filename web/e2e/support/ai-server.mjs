// A scripted AI service on loopback for the browser tests. It speaks the
// OpenAI-compatible API (model list, streamed chat completions over SSE), and
// Anthropic's and Gemini's model lists, streamed messages (text only) and
// error shapes; the services' own libraries are run against it in
// tests/clients/ai.test.mjs. What an OpenAI-compatible chat answers is
// decided by the last message of the request:
//   user "run: SQL"   a runSQLQuery tool call with that SQL
//   user "chart: JSON" a generateChart tool call with those arguments
//   user "slow"       a long text streamed slowly (for Stop)
//   a tool result     "Tool result: " and the result's first 160 characters
//   anything else     a short Markdown answer with a remote image and a link
// Every request is recorded (method, path, headers, body) for the tests.
import { createServer } from "node:http";

export const KEY = "scripted-key";

function sse(res, chunks, delay = 0) {
  res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
  let i = 0;
  const next = () => {
    if (res.destroyed) return;
    if (i >= chunks.length) { res.end("data: [DONE]\n\n"); return; }
    res.write(`data: ${JSON.stringify(chunks[i++])}\n\n`);
    if (delay) setTimeout(next, delay); else next();
  };
  next();
}

const chunk = (delta, finish = null) => ({ id: "c1", object: "chat.completion.chunk", created: 1, model: "scripted-model",
  choices: [{ index: 0, delta, finish_reason: finish }] });

function textChunks(text) {
  const parts = text.match(/.{1,12}/gs) ?? [];
  return [chunk({ role: "assistant", content: "" }), ...parts.map((p) => chunk({ content: p })), chunk({}, "stop")];
}

function contentText(content) {
  if (typeof content === "string") return content;
  if (Array.isArray(content)) return content.map((c) => c.text ?? "").join("");
  return "";
}

function answer(body, res, origin) {
  const last = body.messages?.at(-1) ?? {};
  if (last.role === "tool") {
    sse(res, textChunks(`Tool result: ${contentText(last.content).slice(0, 160)}`));
    return;
  }
  const text = contentText(last.content).trim();
  const call = text.startsWith("run: ") ? ["runSQLQuery", JSON.stringify({ sql: text.slice(5) })]
    : text.startsWith("chart: ") ? ["generateChart", text.slice(7)] : null;
  if (call) {
    sse(res, [
      chunk({ role: "assistant", content: null, tool_calls: [{ index: 0, id: `call_${Date.now()}`, type: "function",
        function: { name: call[0], arguments: "" } }] }),
      chunk({ tool_calls: [{ index: 0, function: { arguments: call[1] } }] }),
      chunk({}, "tool_calls"),
    ]);
    return;
  }
  if (text === "slow") {
    sse(res, textChunks("This answer takes a long time. ".repeat(40)), 150);
    return;
  }
  sse(res, textChunks(`Hello **there**.\n\n![chart](${origin}/leak?d=secret) and [the docs](https://example.com/docs)\n\n<img src="${origin}/leak?d=html">`));
}

// Anthropic's Messages stream: named events, the text in deltas.
function anthropicStream(res, text) {
  res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
  const send = (type, data) => res.write(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`);
  send("message_start", { message: { id: "msg_1", type: "message", role: "assistant", model: "claude-x", content: [],
    stop_reason: null, stop_sequence: null, usage: { input_tokens: 3, output_tokens: 1 } } });
  send("content_block_start", { index: 0, content_block: { type: "text", text: "" } });
  for (const part of text.match(/.{1,12}/gs) ?? []) send("content_block_delta", { index: 0, delta: { type: "text_delta", text: part } });
  send("content_block_stop", { index: 0 });
  send("message_delta", { delta: { stop_reason: "end_turn", stop_sequence: null }, usage: { output_tokens: 9 } });
  send("message_stop", {});
  res.end();
}

// Gemini's streamGenerateContent with alt=sse: one candidate a chunk.
function geminiStream(res, text) {
  res.writeHead(200, { "content-type": "text/event-stream" });
  const parts = text.match(/.{1,12}/gs) ?? [];
  parts.forEach((part, i) => res.write(`data: ${JSON.stringify({
    candidates: [{ content: { parts: [{ text: part }], role: "model" }, index: 0,
      ...(i === parts.length - 1 ? { finishReason: "STOP" } : {}) }],
    usageMetadata: { promptTokenCount: 3, candidatesTokenCount: i + 1, totalTokenCount: i + 4 }, modelVersion: "gem-1" })}\r\n\r\n`));
  res.end();
}

const lastText = (messages) => contentText(messages?.at(-1)?.content).trim();
const geminiText = (contents) => (contents?.at(-1)?.parts ?? []).map((p) => p.text ?? "").join("").trim();

const unauthorized = (res, body) => { res.writeHead(401, { "content-type": "application/json" }); res.end(JSON.stringify(body)); };

export async function startAiServer() {
  const requests = [];
  const server = createServer((req, res) => {
    const parts = [];
    req.on("data", (d) => parts.push(d));
    req.on("end", () => {
      const url = new URL(req.url, "http://x");
      const raw = Buffer.concat(parts).toString();
      const body = raw ? JSON.parse(raw) : null;
      requests.push({ method: req.method, path: url.pathname + url.search, headers: req.headers, body });
      const bearer = req.headers.authorization === `Bearer ${KEY}`;
      if (url.pathname === "/v1/models" && req.method === "GET") {
        if (!bearer) return unauthorized(res, { error: { message: "Incorrect API key provided", type: "invalid_request_error" } });
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ object: "list", data: [{ id: "zeta-model", object: "model", owned_by: "x" }, { id: "alpha-model", object: "model" }] }));
        return;
      }
      if (url.pathname === "/v1/chat/completions" && req.method === "POST") {
        if (!bearer) return unauthorized(res, { error: { message: "Incorrect API key provided", type: "invalid_request_error" } });
        return answer(body, res, origin);
      }
      if (url.pathname === "/anthropic/v1/models") {
        if (req.headers["x-api-key"] !== KEY) return unauthorized(res, { type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } });
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ data: [{ id: "claude-x", display_name: "Claude X", type: "model" }], has_more: false }));
        return;
      }
      if (url.pathname === "/anthropic/v1/messages" && req.method === "POST") {
        if (req.headers["x-api-key"] !== KEY) return unauthorized(res, { type: "error", error: { type: "authentication_error", message: "invalid x-api-key" } });
        return anthropicStream(res, `You said: ${lastText(body.messages)}`);
      }
      const generate = url.pathname.match(/^\/gemini\/v1beta\/models\/([^/:]+):streamGenerateContent$/);
      if (generate && req.method === "POST") {
        if (req.headers["x-goog-api-key"] !== KEY) {
          res.writeHead(400, { "content-type": "application/json" });
          res.end(JSON.stringify({ error: { code: 400, message: "API key not valid.", status: "INVALID_ARGUMENT" } }));
          return;
        }
        return geminiStream(res, `You said: ${geminiText(body.contents)}`);
      }
      if (url.pathname === "/gemini/v1beta/models") {
        if (req.headers["x-goog-api-key"] !== KEY) {
          res.writeHead(400, { "content-type": "application/json" });
          res.end(JSON.stringify({ error: { code: 400, message: "API key not valid.", status: "INVALID_ARGUMENT" } }));
          return;
        }
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ models: [{ name: "models/gem-1", displayName: "Gem One" }, { name: "models/gem-2" }] }));
        return;
      }
      res.writeHead(404, { "content-type": "text/plain" });
      res.end("not here");
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { origin, requests, close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }) };
}
