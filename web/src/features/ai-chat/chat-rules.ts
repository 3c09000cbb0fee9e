// The panel's decisions about chats and messages, apart from drawing them.
import type { UIMessage } from "ai";
import type { ChatItem } from "./commands";

export const CHAT_NAME_MAX = 100;
export const SKIP_REASON = "The user chose to skip the tool call, they want to proceed without running it";

/** The chat to show when none is: the most recently accessed, the first on a tie. */
export function pickCurrent(list: readonly ChatItem[]): ChatItem | null {
  let best: ChatItem | null = null;
  for (const chat of list) if (best === null || (chat.lastAccessedAt ?? 0) > (best.lastAccessedAt ?? 0)) best = chat;
  return best;
}

type Part = UIMessage["parts"][number];
const isToolPart = (p: Part): p is Part & { state: string; approval?: { id: string; approved?: boolean } } =>
  p.type.startsWith("tool-") || p.type === "dynamic-tool";
const unrun = new Set(["input-streaming", "input-available", "approval-requested", "approval-responded"]);

/** Before a new message: tool calls of the last answer that never ran are dropped (and the answer when nothing is left). */
export function dropUnrunToolCalls(messages: readonly UIMessage[]): UIMessage[] {
  const last = messages.at(-1);
  if (!last || last.role !== "assistant") return [...messages];
  const parts = last.parts.filter((p) => !(isToolPart(p) && unrun.has(p.state)));
  if (parts.length === last.parts.length) return [...messages];
  const meaningful = parts.some((p) => p.type !== "step-start");
  return meaningful ? [...messages.slice(0, -1), { ...last, parts }] : messages.slice(0, -1);
}

/** After an approval: every tool call of the last step is answered and at least one by the user. */
export function continuesByItself({ messages }: { messages: UIMessage[] }): boolean {
  const last = messages.at(-1);
  if (!last || last.role !== "assistant") return false;
  const start = last.parts.map((p) => p.type).lastIndexOf("step-start");
  const tools = last.parts.slice(start + 1).filter(isToolPart);
  return tools.some((p) => p.state === "approval-responded")
    && tools.every((p) => ["output-available", "output-error", "approval-responded"].includes(p.state));
}

/** The first pending approval of the last answer, for the Allow and Skip keys. */
export function pendingApproval(messages: readonly UIMessage[]): string | null {
  const last = messages.at(-1);
  if (!last || last.role !== "assistant") return null;
  for (const p of last.parts) if (isToolPart(p) && p.state === "approval-requested" && p.approval) return p.approval.id;
  return null;
}

export const chatNameOf = (text: string): string => Array.from(text).slice(0, CHAT_NAME_MAX).join("");

export const messageText = (m: UIMessage): string =>
  m.parts.flatMap((p) => (p.type === "text" ? [p.text] : [])).join("\n");
