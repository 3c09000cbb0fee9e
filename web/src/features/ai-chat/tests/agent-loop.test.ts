// The agent end to end against the scripted OpenAI-compatible service on
// loopback (streamed SSE): listing and its errors, a tool call that waits for
// approval, Allow runs it, Skip hands the skip to the model, Stop cancels.
import { readUIMessageStream, type UIMessage } from "ai";
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import { startAiServer, KEY } from "../../../../e2e/support/ai-server.mjs";
import { listModels } from "../../ai-providers/model-listing";
import type { Provider, ProviderConfig } from "../../ai-providers/provider-record";
import { agentTransport, createAgentSource, NO_MODEL, type AgentInputs } from "../agent";
import { continuesByItself, SKIP_REASON } from "../chat-rules";
import { READONLY_ERROR, type ToolContext } from "../tools/tools";

let server: Awaited<ReturnType<typeof startAiServer>>;
beforeAll(async () => { server = await startAiServer(); });
afterAll(async () => { await server.close(); });

const fetchFn = (url: string, init?: RequestInit) => fetch(url, init);
const config = (type: ProviderConfig["type"], path: string): ProviderConfig => ({ type, baseURL: `${server.origin}${path}`, apiKey: "" });

describe("model listing from the scripted services", () => {
  test("OpenAI-compatible, Anthropic and Gemini shapes", async () => {
    expect(await listModels(config("OpenAI Compatible", "/v1/"), KEY, fetchFn)).toEqual([
      { id: "zeta-model", name: "zeta-model" }, { id: "alpha-model", name: "alpha-model" }]);
    expect(await listModels(config("Anthropic", "/anthropic/v1"), KEY, fetchFn)).toEqual([{ id: "claude-x", name: "Claude X" }]);
    await expect(listModels(config("Google Gemini", "/gemini/v1beta"), KEY, fetchFn)).rejects.toMatch(
      new RegExp(`^From: ${server.origin}/gemini/v1beta/models\\?pageSize=1000\\nFailed to parse JSON at 'models\\.1\\.displayName', `));
  });

  test.each([["OpenAI Compatible", "/v1", 401, "/v1/models"], ["Anthropic", "/anthropic/v1", 401, "/anthropic/v1/models"],
    ["Google Gemini", "/gemini/v1beta", 400, "/gemini/v1beta/models?pageSize=1000"]] as const)("%s with a wrong key", async (kind, path, status, where) => {
    await expect(listModels(config(kind, path), "wrong", fetchFn)).rejects.toBe(`StatusCode: ${status}\nFrom: ${server.origin}${where}`);
  });
});

function harness(over: Partial<ToolContext> = {}, key = KEY) {
  const query = vi.fn(async (sql: string) => ({ columns: [{ name: "one", datatype: "int4" }], rows: [[1]], rows_affected: null, duration: 2, sql }));
  const provider: Provider = { id: 1, name: "Scripted", config: config("OpenAI Compatible", "/v1"), models: [{ id: "scripted-model", name: "Scripted" }] };
  const inputs: AgentInputs = {
    providers: [provider], agents: [], config: { provider: 1, model: "scripted-model" }, type: "PostgreSQL", fetch: fetchFn,
    resolveKey: async () => key,
    tools: { client: { query } as unknown as ToolContext["client"], multipleSchemas: true, readonly: false,
      statementReadonly: async (sql) => sql.startsWith("select"), autoApprove: () => ({}), ...over },
  };
  const transport = agentTransport(createAgentSource(() => inputs));
  let messages: UIMessage[] = [];
  const send = async (signal?: AbortSignal) => {
    const stream = await transport.sendMessages({ trigger: "submit-message", chatId: "c", messageId: undefined, messages, abortSignal: signal });
    let last: UIMessage | undefined;
    const base = messages.at(-1)?.role === "assistant" ? messages.at(-1) : undefined;
    for await (const m of readUIMessageStream({ stream, message: base })) last = m;
    if (last) messages = base ? [...messages.slice(0, -1), last] : [...messages, last];
  };
  const user = (text: string) => { messages = [...messages, { id: `u${messages.length}`, role: "user", parts: [{ type: "text", text }] }]; };
  const toolPart = () => messages.at(-1)!.parts.find((p) => p.type === "tool-runSQLQuery") as unknown as
    { state: string; approval: { id: string; approved?: boolean; reason?: string }; output?: unknown; errorText?: string };
  const respond = (approved: boolean) => {
    const last = messages.at(-1)!;
    messages = [...messages.slice(0, -1), { ...last, parts: last.parts.map((p) => p.type === "tool-runSQLQuery"
      ? { ...p, state: "approval-responded", approval: { ...(p as never as { approval: object }).approval, approved, ...(approved ? {} : { reason: SKIP_REASON }) } } as never : p) }];
  };
  const text = () => messages.at(-1)!.parts.flatMap((p) => (p.type === "text" ? [p.text] : [])).join("");
  return { query, send, user, toolPart, respond, text, get messages() { return messages; }, inputs };
}

describe("the agent against the scripted service", () => {
  test("a tool call asks first; Allow runs it and the model answers from its result", async () => {
    const h = harness();
    h.user("run: select 1 as one");
    await h.send();
    expect(h.toolPart().state).toBe("approval-requested");
    expect(h.query).not.toHaveBeenCalled();
    h.respond(true);
    expect(continuesByItself({ messages: h.messages })).toBe(true);
    await h.send();
    expect(h.query).toHaveBeenCalledWith("select 1 as one");
    expect(h.toolPart().state).toBe("output-available");
    expect(h.text()).toMatch(/^Tool result: .*"one"/);
  });

  test("Skip gives the denied output and the model sees the reason", async () => {
    const h = harness();
    h.user("run: select 2");
    await h.send();
    h.respond(false);
    await h.send();
    expect(h.query).not.toHaveBeenCalled();
    expect(h.toolPart().state).toBe("output-denied");
    expect(h.text()).toContain("The user chose to skip the tool call");
  });

  test("on a read-only connection an allowed write fails with the read-only text, unrun", async () => {
    const h = harness({ readonly: true });
    h.user("run: delete from t");
    await h.send();
    h.respond(true);
    await h.send();
    expect(h.query).not.toHaveBeenCalled();
    expect(h.toolPart().state).toBe("output-error");
    expect(h.text()).toContain(READONLY_ERROR);
    expect(h.toolPart().errorText).toBe(READONLY_ERROR);
  });

  test("Stop cancels the stream part way", async () => {
    const h = harness();
    h.user("slow");
    const abort = new AbortController();
    setTimeout(() => abort.abort(), 600);
    await h.send(abort.signal).catch(() => undefined);
    const shown = h.messages.at(-1)?.role === "assistant" ? h.text() : "";
    expect(shown.length).toBeLessThan("This answer takes a long time. ".length * 40);
  });

  test("no usable model fails with the text; a failed key resolution is tried again", async () => {
    const h = harness();
    h.inputs.config = { provider: 1, model: "gone" };
    h.user("hello");
    await expect(h.send()).rejects.toThrow(NO_MODEL);
    let calls = 0;
    h.inputs.config = { provider: 1, model: "scripted-model" };
    h.inputs.resolveKey = async () => { calls += 1; if (calls === 1) throw new Error("Environment variable `K` not found"); return KEY; };
    await expect(h.send()).rejects.toThrow("Environment variable `K` not found");
    await h.send();
    expect(h.text()).toContain("Hello **there**.");
  });
});
