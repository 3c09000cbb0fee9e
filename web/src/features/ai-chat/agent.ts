// The chat's agent: the chosen model, the agent's instructions for this engine
// and the database tools. Formed once per model, agent, engine kind and
// read-only flag; a failed key resolution is not kept, so the next send tries again.
import { ToolLoopAgent, DirectChatTransport, isStepCount, type ChatTransport, type UIMessage } from "ai";
import { chatModel } from "../ai-providers/chat-model";
import type { FetchFunction } from "../ai-providers/model-listing";
import type { Provider } from "../ai-providers/provider-record";
import { agentInstructions, chosenAgent } from "../ai-agents/instructions";
import type { AgentItem } from "../ai-agents/commands";
import type { DatabaseType } from "../dialect";
import { buildTools, type ToolContext } from "./tools/tools";

export const MAX_STEPS = 20;
export const NO_MODEL = "No Model selected";

export interface ChatConfig { provider?: number; model?: string; agent?: number }

export interface AgentInputs {
  providers: readonly Provider[];
  agents: readonly AgentItem[] | null;
  config: ChatConfig;
  type: DatabaseType;
  tools: ToolContext;
  resolveKey(providerId: number): Promise<string>;
  fetch: FetchFunction;
}

export function chosenModel(providers: readonly Provider[], config: ChatConfig) {
  const provider = providers.find((p) => p.id === config.provider);
  const model = provider?.models.find((m) => m.id === config.model);
  return provider && model ? { provider, model } : null;
}

export function createAgentSource(inputs: () => AgentInputs) {
  let cached: { key: string; agent: Promise<ToolLoopAgent> } | null = null;
  return async function agent(): Promise<ToolLoopAgent> {
    const x = inputs();
    const chosen = chosenModel(x.providers, x.config);
    if (!chosen || x.agents === null) throw new Error(NO_MODEL);
    const agent = chosenAgent(x.agents, x.config.agent);
    const key = JSON.stringify([chosen.provider, chosen.model.id, agent, x.type, x.tools.readonly, x.tools.multipleSchemas]);
    if (cached?.key !== key) {
      const formed = (async () => {
        const apiKey = await x.resolveKey(chosen.provider.id);
        const { tools, toolApproval } = buildTools(x.tools);
        return new ToolLoopAgent({
          model: chatModel(chosen.provider.config, chosen.model.id, apiKey, x.fetch),
          instructions: agentInstructions(agent, x.type),
          tools, toolApproval, toolChoice: "auto", stopWhen: isStepCount(MAX_STEPS),
        });
      })();
      cached = { key, agent: formed };
      formed.catch(() => { if (cached?.agent === formed) cached = null; });
    }
    return cached.agent;
  };
}

/** useChat's transport: every send goes to the agent in this page, nothing over the page's own network. */
export function agentTransport(agent: () => Promise<ToolLoopAgent>): ChatTransport<UIMessage> {
  return {
    async sendMessages(options) {
      // The agent's tool set is known only at run time: its message type is the general one.
      const transport = new DirectChatTransport({ agent: await agent() }) as unknown as ChatTransport<UIMessage>;
      return transport.sendMessages(options);
    },
    async reconnectToStream() {
      return null;
    },
  };
}
