// The system prompt of a chat: the agent's instructions with the engine it
// talks to filled in.
import type { DatabaseType } from "../dialect";
import { builtinAgent } from "./builtin-agent";
import type { AgentItem } from "./commands";

const descriptions: Partial<Record<DatabaseType, string>> = {
  "SQLite": "SQLite",
  "Korvanta": "SQLite",
  "SQLCipher": "SQLCipher(SQLite compatible)",
  "Rqlite": "rqlite(SQLite compatible)",
  "Cloudflare D1": "Cloudflare D1(SQLite compatible)",
  "Turso": "Turso/libSQL(SQLite compatible)",
  "MSSQL": "Microsoft SQL Server(MSSQL)",
  "Workers Analytics Engine": "Cloudflare Workers Analytics Engine",
  "Presto": "PrestoDB",
  "chDB": "ClickHouse(chDB)",
  "PGlite": "PostgreSQL(PGlite)",
};

export const engineDescription = (type: DatabaseType): string => descriptions[type] ?? type;

/** The agents a chat can pick: the built-in one first. */
export const agentChoices = (stored: readonly AgentItem[]): AgentItem[] => [builtinAgent, ...stored];

/** The configured agent, or the built-in one when it does not exist. */
export function chosenAgent(stored: readonly AgentItem[], id: number | undefined): AgentItem {
  return stored.find((a) => a.id === id) ?? builtinAgent;
}

export function agentInstructions(agent: AgentItem, type: DatabaseType): string {
  return agent.instructions.replaceAll("{{database}}", engineDescription(type)).trim();
}
