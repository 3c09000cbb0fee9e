// Every saver that holds an edit back is among the page's pending stores: the
// settle the shell asks for before a window goes makes each store at once and
// answers only after the store commands have answered.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPendingWrites } from "../src/features/ai-providers/pending-writes";
import { saveRules } from "../src/features/column-transforms/store";
import { createContentSaver } from "../src/features/query-tab/content-saver";
import { invoke } from "../src/shared/ipc";
import { holdBackStore, isStoreCommand, notePageInput, settlePendingStores } from "../src/shared/pending-stores";
import { installBridge } from "./support";

beforeEach(() => { vi.useFakeTimers(); });
afterEach(async () => {
  const settled = settlePendingStores();
  await vi.advanceTimersByTimeAsync(2000);
  await settled;
  vi.useRealTimers();
});

/** A bridge whose commands answer only when the test lets them. */
function slowBridge() {
  const answers: (() => void)[] = [];
  const { calls } = installBridge(() => new Promise<null>((done) => answers.push(() => done(null))));
  return { calls, answerAll: () => answers.splice(0).forEach((a) => a()) };
}

/** Settles as the shell does, and says whether it has answered. */
function settle() {
  let answered = false;
  void settlePendingStores().then(() => { answered = true; });
  return { answered: () => answered };
}

describe("the page's pending stores", () => {
  it.each<[string, boolean]>([
    ["update_query", true], ["set_storage", true], ["delete_storage", true], ["update_widget_position", true],
    ["update_chat_messages", true], ["update_provider", true], ["set_connections_search", true],
    ["connection_sort", true], ["create_query_history", true],
    ["sql_query", false], ["sql_execute", false], ["get_storage", false], ["query_content", false], ["kv_set", false],
  ])("%s is a store command: %s", (command, store) => {
    expect(isStoreCommand(command)).toBe(store);
  });

  it("settling waits for a store command on its way, and only for store commands", async () => {
    const bridge = slowBridge();
    void invoke("sql_query", { sql: "select pg_sleep(60)" });
    void invoke("update_widget_position", { wid: "w", x: 1, y: 2 });
    const s = settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.answered()).toBe(false);
    bridge.answerAll();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.answered()).toBe(true);
  });

  it("nothing pending: settling answers at once", async () => {
    installBridge(() => null);
    const s = settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.answered()).toBe(true);
  });

  it("a held-back store is made once: at settling, not again when its delay ends; a cancelled one never", async () => {
    const { calls } = installBridge(() => null);
    holdBackStore(2000, () => invoke("set_storage", { cid: "c", key: "backup:command", value: "\"/usr/bin/pg_dump\"" }));
    holdBackStore(2000, () => invoke("set_storage", { cid: "c", key: "other", value: "1" })).cancel();
    await settlePendingStores();
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls.map((c) => c.args)).toEqual([{ cid: "c", key: "backup:command", value: "\"/usr/bin/pg_dump\"" }]);
  });
});

// Each saver of the pages, typed into and settled within its delay.
describe("every debounced saver settles its pending store", () => {
  it("the query text, 0.3 s after the last key", async () => {
    const bridge = slowBridge();
    const saver = createContentSaver({ store: (text) => invoke("update_query", { qid: "q1", content: text }), onUnsaved: () => undefined });
    saver.edit("select 1");
    await vi.advanceTimersByTimeAsync(300);
    const s = settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.calls).toEqual([{ cmd: "update_query", args: { qid: "q1", content: "select 1" } }]);
    expect(s.answered()).toBe(false);
    bridge.answerAll();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.answered()).toBe(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(bridge.calls).toHaveLength(1);
  });

  it("a query text whose store failed is tried again when the window closes", async () => {
    let fail = true;
    const stored: string[] = [];
    const saver = createContentSaver({
      store: (text) => (fail ? Promise.reject("disk full") : (stored.push(text), Promise.resolve(null))),
      onUnsaved: () => undefined,
    });
    saver.edit("select 2");
    await vi.advanceTimersByTimeAsync(2000);
    fail = false;
    await settlePendingStores();
    expect(stored).toEqual(["select 2"]);
  });

  it("the column-transform rules, within their second", async () => {
    const { calls } = installBridge(() => null);
    saveRules([{ table: "", column: "_at$", type: "MS_TO_UTC" }]);
    await vi.advanceTimersByTimeAsync(300);
    await settlePendingStores();
    expect(calls.map((c) => c.cmd)).toEqual(["set_storage"]);
    expect(calls[0]?.args).toEqual({ cid: "", key: "column-transform", value: "[{\"table\":\"\",\"column\":\"_at$\",\"type\":\"MS_TO_UTC\"}]" });
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls.filter((c) => c.cmd === "set_storage")).toHaveLength(1);
  });

  it("a provider or agent edit, written and then announced", async () => {
    const written: string[] = [];
    const announce = vi.fn();
    const writes = createPendingWrites<{ id: number; v: string }>(async (r) => { written.push(r.v); }, announce, () => undefined);
    writes.edit({ id: 1, v: "gpt" });
    await vi.advanceTimersByTimeAsync(300);
    await settlePendingStores();
    expect(written).toEqual(["gpt"]);
    expect(announce).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(written).toEqual(["gpt"]);
    expect(announce).toHaveBeenCalledTimes(1);
  });

  it("a dropped provider's edit is not written at settling", async () => {
    const written: string[] = [];
    const writes = createPendingWrites<{ id: number; v: string }>(async (r) => { written.push(r.v); }, () => undefined, () => undefined);
    writes.edit({ id: 1, v: "gpt" });
    writes.drop(1);
    await settlePendingStores();
    expect(written).toEqual([]);
  });
});

// Last: the page's clock of its last input outlives the test's fake clock.
describe("keys on their way when the window goes", () => {
  it("keys still reaching the page as the window goes are waited for, and their text stored after the first", async () => {
    const { calls } = installBridge(() => null);
    const saver = createContentSaver({ store: (text) => invoke("update_query", { qid: "q2", content: text }), onUnsaved: () => undefined });
    saver.edit("sel");
    notePageInput();
    const s = settle();
    await vi.advanceTimersByTimeAsync(150);
    saver.edit("select 3");
    notePageInput();
    await vi.advanceTimersByTimeAsync(150);
    expect(s.answered()).toBe(false);
    await vi.advanceTimersByTimeAsync(300);
    expect(s.answered()).toBe(true);
    expect(calls.map((c) => (c.args as { content: string }).content)).toEqual(["sel", "select 3"]);
  });
});
