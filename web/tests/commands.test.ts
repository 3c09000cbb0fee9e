import { describe, expect, it } from "vitest";
import { getStorage, setStorage, showSettingsWindow } from "../src/shared/commands";
import { s } from "../src/shared/schema";
import { installBridge } from "./support";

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
  it("sends no tab key for the default settings tab", async () => {
    const { calls } = installBridge(() => null);
    await showSettingsWindow();
    await showSettingsWindow("table");
    expect(calls.map((c) => c.args)).toEqual([{}, { tab: "table" }]);
  });
});
