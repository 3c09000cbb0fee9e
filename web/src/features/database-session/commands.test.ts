import { beforeEach, describe, expect, it } from "vitest";
import { inlineDecoder, installBridge } from "../../../tests/support";
import { DatabaseCommands } from "./commands";

describe("database session commands", () => {
  beforeEach(() => void inlineDecoder());

  it("sends a null search for an empty key search", async () => {
    const { calls } = installBridge(() => ({ keys: [], cursor: null }));
    await DatabaseCommands.kv.keys("ns", null, "");
    await DatabaseCommands.kv.keys("ns", { type: "number", value: 2 }, "user:*");
    expect(calls.map((c) => c.args)).toEqual([
      { namespace: "ns", cursor: null, search: null },
      { namespace: "ns", cursor: { type: "number", value: 2 }, search: "user:*" },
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
});
