import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../../../../tests/support";
import { checkRules, compileRules, TimestampUnit, TimestampZone, timestampColumns, type TransformRule } from "../rules";
import { loadRules, saveRules, SAVE_DELAY_MS } from "../store";

const rule = (table: string, column: string, type: TransformRule["type"] = "MS_TO_UTC"): TransformRule => ({ table, column, type });
const cols = (...names: string[]) => names.map((name) => ({ name }));

describe("compiling and matching", () => {
  it.each<[string, TransformRule[], string | null, string[], [number, TimestampUnit, TimestampZone][] | undefined]>([
    ["table text matches anywhere", [rule("users", "_at$")], "users_archive", ["id", "created_at"], [[1, TimestampUnit.MS, TimestampZone.UTC]]],
    ["anchored table text matches that table only", [rule("^users$", "_at$")], "users_archive", ["created_at"], undefined],
    ["empty table applies to query results", [rule("", "_at$", "S_TO_LOCAL")], null, ["created_at"], [[0, TimestampUnit.S, TimestampZone.Local]]],
    ["a table text never applies to query results", [rule("users", "_at$")], null, ["created_at"], undefined],
    ["empty column is ignored", [rule("", ""), rule("", "^ts$", "S_TO_UTC")], null, ["ts"], [[0, TimestampUnit.S, TimestampZone.UTC]]],
    ["invalid table is dropped, later rules apply", [rule("(", "ts"), rule("", "ts", "MS_TO_LOCAL")], "t", ["ts"], [[0, TimestampUnit.MS, TimestampZone.Local]]],
    ["first matching rule wins", [rule("", "ts", "S_TO_UTC"), rule("", "ts", "MS_TO_UTC")], null, ["ts"], [[0, TimestampUnit.S, TimestampZone.UTC]]],
    ["case-sensitive", [rule("", "TS")], null, ["ts"], undefined],
  ])("%s", (_n, rules, table, names, want) => {
    const map = timestampColumns(table, cols(...names), 1, compileRules(rules));
    expect(map ? [...map].map(([c, r]) => [c, r.type, r.timeZone]) : undefined).toEqual(want);
  });
  it("no rules, rows or columns give none", () => {
    const rules = compileRules([rule("", "ts")]);
    expect(timestampColumns(null, cols("ts"), 0, rules)).toBeUndefined();
    expect(timestampColumns(null, [], 1, rules)).toBeUndefined();
    expect(timestampColumns(null, cols("ts"), 1, [])).toBeUndefined();
  });
  it("check: the first invalid expression, numbered from 1", () => {
    expect(checkRules([rule("a", "b"), rule("", "(")])).toMatch(/^#2 \[column\]: .+/);
    expect(checkRules([rule("[", "(")])).toMatch(/^#1 \[table\]: /);
    expect(checkRules([rule("", ""), rule("x", "y")])).toBeNull();
  });
});

describe("stored rules", () => {
  let stored: string | null = null;
  let bridge: ReturnType<typeof installBridge>;
  beforeEach(() => {
    stored = null;
    bridge = installBridge((cmd, args) => {
      if (cmd === "get_storage") return stored;
      if (cmd === "set_storage") { stored = args.value as string; return null; }
      return null;
    });
  });
  afterEach(() => vi.useRealTimers());
  it.each<[string, string | null, TransformRule[]]>([
    ["nothing stored", null, []],
    ["not an array", '{"table":""}', []],
    ["unknown type", '[{"table":"","column":"a","type":"MS_TO_X"}]', []],
    ["not JSON", "[", []],
    ["valid", '[{"table":"","column":"a","type":"S_TO_UTC"}]', [rule("", "a", "S_TO_UTC")]],
  ])("%s", async (_n, text, want) => {
    stored = text;
    expect(await loadRules()).toEqual(want);
    expect(bridge.calls[0]).toEqual({ cmd: "get_storage", args: { cid: "", key: "column-transform" } });
  });
  it("three saves within a second store once, the last list, then tell the other windows", async () => {
    vi.useFakeTimers();
    const events: string[] = [];
    bridge.ipc.emit = (e) => void events.push(e);
    saveRules([rule("", "a")]);
    vi.advanceTimersByTime(400);
    saveRules([rule("", "b")]);
    vi.advanceTimersByTime(400);
    saveRules([rule("", "c")]);
    vi.advanceTimersByTime(SAVE_DELAY_MS - 1);
    expect(bridge.calls).toHaveLength(0);
    vi.advanceTimersByTime(1);
    await vi.runAllTimersAsync();
    expect(bridge.calls).toEqual([{ cmd: "set_storage", args: { cid: "", key: "column-transform", value: JSON.stringify([rule("", "c")]) } }]);
    expect(events).toEqual(["refresh-transform-rules"]);
  });
  it.each<[string, TransformRule[][], TransformRule[] | null]>([
    ["a list the check rejects", [[rule("(", "a")]], null],
    ["a rejected list after a valid one within the second", [[rule("", "a")], [rule("", "a(")]], null],
    ["a valid list after a rejected one", [[rule("", "a(")], [rule("", "a()")]], [rule("", "a()")]],
  ])("%s: stores only a list that passes the check", async (_n, saves, want) => {
    vi.useFakeTimers();
    for (const list of saves) saveRules(list);
    await vi.runAllTimersAsync();
    expect(stored === null ? null : JSON.parse(stored)).toEqual(want);
  });
  it("a failed write is reported and announces nothing", async () => {
    vi.useFakeTimers();
    installBridge((cmd) => { if (cmd === "set_storage") throw "database is locked"; return null; });
    const events: string[] = [];
    globalThis.__VELMORINE_IPC__!.emit = (e) => void events.push(e);
    const failures: unknown[] = [];
    saveRules([rule("", "a")], (e) => failures.push(e));
    await vi.runAllTimersAsync();
    expect(failures).toEqual(["database is locked"]);
    expect(events).toEqual([]);
  });
});
