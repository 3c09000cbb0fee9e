// The assistant's store commands for the stub bridge of e2e/server.mjs: one
// provider, the built-in agent only, and one chat of the test connection whose
// answer shows a finished query card and a call waiting for approval.
const chatMessages = [
  { id: "m1", role: "user", parts: [{ type: "text", text: "How many orders per customer?" }] },
  { id: "m2", role: "assistant", parts: [
    { type: "step-start" },
    { type: "text", text: "Here are the **orders** per customer:" },
    { type: "tool-runSQLQuery", toolCallId: "c1", state: "output-available",
      input: { sql: "SELECT customer, count(*) AS orders\nFROM orders\nGROUP BY customer\nLIMIT 10" },
      output: { columns: [{ name: "customer", datatype: "text" }, { name: "orders", datatype: "int8" }],
        rows: [["ann", 4], ["bob", 3], ["cid", 1]], rows_affected: null, duration: 4 } },
    { type: "text", text: "The data has been retrieved. Shall I chart it?" },
    { type: "step-start" },
    { type: "tool-runSQLQuery", toolCallId: "c2", state: "approval-requested",
      input: { sql: "SELECT date_trunc('month', placed) AS month, sum(amount)\nFROM orders GROUP BY 1" },
      approval: { id: "a2" } },
  ] },
];

function freshAi() {
  return {
    providers: [{ id: 1, name: "Local models", config: { type: "OpenAI Compatible", baseURL: "http://127.0.0.1:8080/v1", apiKey: "env:LOCAL_AI_KEY" },
      models: [{ id: "scripted-model", name: "Scripted" }, { id: "other", name: "Other model" }] }],
    agents: [],
    chats: [{ id: 1, name: "Orders per customer", lastMessageAt: Date.now() - 90_000, lastAccessedAt: Date.now() }],
    detail: { 1: { config: { provider: 1, model: "scripted-model" }, messages: chatMessages } },
    nextId: 10,
  };
}

/** The answer of an assistant command, or null when `cmd` is not one. */
export function aiAnswer(state, cmd, args) {
  state.ai ??= freshAi();
  const ai = state.ai;
  const ok = (value) => ({ status: 200, json: value === undefined ? null : value });
  switch (cmd) {
    case "provider_list": return ok(ai.providers);
    case "agent_list": return ok(ai.agents);
    case "chat_list": return ok(ai.chats);
    case "get_chat_detail": return ok(ai.detail[args.id] ?? { config: {}, messages: [] });
    case "create_chat": { const id = ai.nextId++; ai.chats.unshift({ id, name: "", lastMessageAt: Date.now(), lastAccessedAt: Date.now() }); return ok(id); }
    case "create_provider": { const id = ai.nextId++; ai.providers.push({ id, ...args }); return ok(id); }
    case "create_agent": { const id = ai.nextId++; ai.agents.push({ id, ...args }); return ok(id); }
    case "update_chat_name": case "update_chat_config": case "update_chat_messages": case "update_provider": case "update_agent":
    case "delete_chat": case "delete_provider": case "delete_agent":
      return ok(null);
    default: return null;
  }
}
