// The system prompt of a chat: the agent's instructions with the engine it
// talks to filled in.
import type { DatabaseType } from "../dialect";
import { bySqlKind } from "../kinds/modules";
import { builtinAgent } from "./builtin-agent";
import type { AgentItem } from "./commands";

// How the instructions name each engine to the model.
export const engineDescriptions = bySqlKind((pages) => pages.assistantName);
// A type text cast from a stored record that names no known kind is used as it is.
export const engineDescription = (type: DatabaseType): string => engineDescriptions[type] ?? type;

/** The agents a chat can pick: the built-in one first. */
export const agentChoices = (stored: readonly AgentItem[]): AgentItem[] => [builtinAgent, ...stored];

/** The configured agent, or the built-in one when it does not exist. */
export function chosenAgent(stored: readonly AgentItem[], id: number | undefined): AgentItem {
  return stored.find((a) => a.id === id) ?? builtinAgent;
}

export function agentInstructions(agent: AgentItem, type: DatabaseType): string {
  return agent.instructions.replaceAll("{{database}}", engineDescription(type)).trim();
}
