import type { UIMessage } from "ai";
import { expect, test } from "vitest";
import { chatNameOf, continuesByItself, dropUnrunToolCalls, pendingApproval, pickCurrent } from "../chat-rules";

const tool = (state: string, id = "a") => ({ type: "tool-runSQLQuery", toolCallId: id, state, input: {}, approval: { id } }) as never;
const answer = (...parts: unknown[]): UIMessage => ({ id: "m", role: "assistant", parts: parts as UIMessage["parts"] });
const user: UIMessage = { id: "u", role: "user", parts: [{ type: "text", text: "hi" }] };

test("the most recently accessed chat is current; the first on a tie", () => {
  const c = (id: number, at: number) => ({ id, name: "", lastMessageAt: 0, lastAccessedAt: at });
  expect(pickCurrent([c(3, 5), c(2, 9), c(1, 9)])?.id).toBe(2);
  expect(pickCurrent([])).toBeNull();
});

test("sending drops the last answer's unrun tool calls, and the answer when nothing else is left", () => {
  const text = { type: "text", text: "ok" };
  expect(dropUnrunToolCalls([user, answer({ type: "step-start" }, tool("approval-requested"))])).toEqual([user]);
  expect(dropUnrunToolCalls([user, answer(text, tool("input-available"), tool("output-available", "b"))])).toEqual(
    [user, answer(text, tool("output-available", "b"))]);
  const done = [user, answer(text)];
  expect(dropUnrunToolCalls(done)).toEqual(done);
});

test("the chat goes on by itself once every call of the last step is answered, one by the user", () => {
  const go = (m: UIMessage) => continuesByItself({ messages: [user, m] });
  expect(go(answer({ type: "step-start" }, tool("approval-responded")))).toBe(true);
  expect(go(answer({ type: "step-start" }, tool("approval-responded"), tool("approval-requested", "b")))).toBe(false);
  expect(go(answer({ type: "step-start" }, tool("output-available")))).toBe(false);
  expect(go(answer(tool("approval-responded"), { type: "step-start" }, tool("output-error")))).toBe(false);
  expect(pendingApproval([user, answer(tool("output-available", "x"), tool("approval-requested", "y"))])).toBe("y");
});

test("the first message names the chat with its first 100 characters", () => {
  expect(chatNameOf("x".repeat(150))).toHaveLength(100);
  expect(chatNameOf("short")).toBe("short");
});
