import { beforeEach, describe, expect, it, vi } from "vitest";
import { DatabaseCommands, getStorage, setStorage, showSettingsWindow, BackupCommands } from "../src/shared/commands";
import { ReplyDecoderClient } from "../src/shared/decoder/client";
import { installReplyDecoder } from "../src/shared/decoder/instance";
import type { DecodeAnswer, DecodeRequest, DecoderPort } from "../src/shared/decoder/protocol";
import { handleRequest } from "../src/shared/decoder/handle-request";
import { s } from "../src/shared/schema";
import { installBridge } from "./support";

/** A decoder that answers in the same thread, counting what it was asked. */
function inlineDecoder() {
  let onMessage: ((e: MessageEvent<DecodeAnswer>) => void) | undefined;
  const requests: DecodeRequest[] = [];
  const port: DecoderPort = {
    postMessage(message) {
      requests.push(message);
      queueMicrotask(() => onMessage?.({ data: handleRequest(message).answer } as MessageEvent<DecodeAnswer>));
    },
    addEventListener(type: string, listener: (e: never) => void) {
      if (type === "message") onMessage = listener as (e: MessageEvent<DecodeAnswer>) => void;
    },
  };
  installReplyDecoder(new ReplyDecoderClient(port));
  return requests;
}

describe("getStorage", () => {
  it.each<[string, () => unknown, unknown]>([
    ["a valid value", () => "true", true],
    ["text that is not JSON", () => "{not json", null],
    ["JSON of the wrong shape", () => '"yes"', null],
    ["a missing row", () => null, null],
    ["a rejected call", () => Promise.reject("Database locked"), null],
  ])("yields %s as %j", async (_name, reply, expected) => {
    const { calls } = installBridge(() => reply());
    await expect(getStorage("c1", "chatPanel", s.boolean)).resolves.toBe(expected);
    expect(calls).toEqual([{ cmd: "get_storage", args: { cid: "c1", key: "chatPanel" } }]);
  });

  it("validates records and lists", async () => {
    installBridge(() => JSON.stringify([{ table: "", column: "ts", type: "MS_TO_UTC" }]));
    const rules = s.array(s.object({ table: s.string, column: s.string, type: s.literal("MS_TO_UTC", "MS_TO_LOCAL", "S_TO_UTC", "S_TO_LOCAL") }));
    await expect(getStorage("", "column-transform", rules)).resolves.toHaveLength(1);
    installBridge(() => JSON.stringify([{ table: "", column: "ts", type: "OTHER" }]));
    await expect(getStorage("", "column-transform", rules)).resolves.toBeNull();
  });
});

describe("setStorage", () => {
  it("deletes the row when the value is the given default", async () => {
    const { calls } = installBridge(() => null);
    await setStorage("c1", "limit:public.users", 100, 100);
    expect(calls).toEqual([{ cmd: "delete_storage", args: { cid: "c1", key: "limit:public.users" } }]);
  });

  it("stores JSON text otherwise, also without a default", async () => {
    const { calls } = installBridge(() => null);
    await setStorage("c1", "limit:public.users", 50, 100);
    await setStorage("c1", "chatPanel", false);
    await setStorage("c1", "toolAutoApprove", {}, {}); // not the same object: strict equality
    expect(calls).toEqual([
      { cmd: "set_storage", args: { cid: "c1", key: "limit:public.users", value: "50" } },
      { cmd: "set_storage", args: { cid: "c1", key: "chatPanel", value: "false" } },
      { cmd: "set_storage", args: { cid: "c1", key: "toolAutoApprove", value: "{}" } },
    ]);
  });
});

describe("command arguments", () => {
  beforeEach(() => void inlineDecoder());

  it("sends no tab key for the default settings tab", async () => {
    const { calls } = installBridge(() => null);
    await showSettingsWindow();
    await showSettingsWindow("table");
    expect(calls.map((c) => c.args)).toEqual([{}, { tab: "table" }]);
  });

  it("sends a null search for an empty key search", async () => {
    const { calls } = installBridge(() => ({ keys: [], cursor: null }));
    await DatabaseCommands.kv.keys("ns", null, "");
    await DatabaseCommands.kv.keys("ns", "c2", "user:*");
    expect(calls.map((c) => c.args)).toEqual([
      { namespace: "ns", cursor: null, search: null },
      { namespace: "ns", cursor: "c2", search: "user:*" },
    ]);
  });

  it("passes query replies through the decoder", async () => {
    const requests = inlineDecoder();
    const reply = new Uint8Array([0x13, 1, 0x13, 1, 0x0a, 255, 255, 255, 255, 255, 255, 255, 255]).buffer;
    const { calls } = installBridge(() => reply);
    await expect(DatabaseCommands.sql.select("select -1")).resolves.toEqual([[-1n]]);
    expect(calls).toEqual([{ cmd: "sql_select", args: { sql: "select -1" } }]);
    expect(requests).toHaveLength(1);
  });

  it("never hands a back-end failure to the decoder", async () => {
    const requests = inlineDecoder();
    installBridge(() => Promise.reject("Database not connected"));
    await expect(DatabaseCommands.sql.query("select 1")).rejects.toBe("Database not connected");
    expect(requests).toHaveLength(0);
  });

  it("follows a started backup's events until unlistened", async () => {
    const { ipc } = installBridge(() => "task-7");
    const onEvent = vi.fn();
    const { taskID, unlisten } = await BackupCommands.startBackup({ type: "SQLite" }, "/tmp/x.sql", onEvent);
    expect(taskID).toBe("task-7");
    ipc.emit("backup-task-task-7", { type: "stdout", value: "line" });
    unlisten();
    ipc.emit("backup-task-task-7", { type: "exit", value: 0 });
    expect(onEvent.mock.calls).toEqual([[{ type: "stdout", value: "line" }]]);
  });
});
