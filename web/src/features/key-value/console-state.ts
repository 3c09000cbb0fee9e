// What the console keeps for the whole page: the input line and the history
// survive hiding and closing its tab, until the window reloads.
import { createStore } from "../../shared/store";
import { emptyHistory, type ConsoleHistory } from "./console-history";
import type { ConsoleOutput } from "./console-output";
import type { KvNamespace } from "./values";

export const consoleInput = createStore("");
export const consoleHistory = createStore<ConsoleHistory>(emptyHistory());

export type TaskResult = { state: "running" } | { state: "ok"; output: ConsoleOutput } | { state: "error"; message: string };

/** One sent command: its namespace is the one chosen when it was sent. */
export interface ConsoleTask { id: number; namespace: KvNamespace; command: string; result: TaskResult }
