// The assistant's agents: named instructions.
import { invoke } from "../../shared/ipc";

export interface AgentItem { id: number; name: string; instructions: string }

export const AgentCommands = {
  agentList: () => invoke<AgentItem[]>("agent_list", {}),
  createAgent: (name: string, instructions: string) => invoke<number>("create_agent", { name, instructions }),
  updateAgent: (id: number, name: string, instructions: string) => invoke<null>("update_agent", { id, name, instructions }),
  deleteAgent: (id: number) => invoke<null>("delete_agent", { id }),
};
