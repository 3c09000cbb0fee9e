import { describe, expect, it } from "vitest";
import type { QueryOutput } from "../../database-session/commands";
import { executeStatement, resultLabel, statementName, TaskRunner, TaskStatus, type ExecuteDeps, type Executed } from "../run-state";
import { caretPosition, pickStatements, RunSqlType, statementTexts } from "../../sql-editor/statements";
import { hasMorePages, historyTime } from "../history";

const output = (n: number): QueryOutput => ({ columns: [{ name: "n", datatype: "int4" }], rows: [[n]], rows_affected: null, duration: 1 });
const ok = (n: number): Executed => ({ result: { success: true, query: output(n) }, queryTime: n });

describe("statement names and result labels", () => {
  it.each([
    ["select 1", "SELECT"], ["  \n\tDelete from t", "DELETE"], ["(select 1)", "Unknown"], ["", "Unknown"],
    ["with1 x", "WITH"], ["3 + 4", "Unknown"], ["ÉCHO", "Unknown"],
  ])("%j → %s", (sql, name) => expect(statementName(sql)).toBe(name));
  it.each([
    [1, "SELECT", "1. SELECT"], [2, "ABCDEFGHIJKL", "2. ABCDEFGHIJKL"], [3, "ABCDEFGHIJKLM", "3. ABCDEFGHIJKL..."],
  ])("%i %s → %s", (n, name, label) => expect(resultLabel(n, name)).toBe(label));
});

/** A statement whose answer the test releases by hand. */
function gate() {
  const waiting: { sql: string; release(e: Executed): void }[] = [];
  const execute = (sql: string) => new Promise<Executed>((release) => waiting.push({ sql, release }));
  return { waiting, execute };
}
const flush = () => new Promise((r) => setTimeout(r, 0));
const statuses = (r: TaskRunner) => r.current.tasks?.map((t) => t.status);

describe("task runner", () => {
  it("runs statements one after another and answers the texts that succeeded", async () => {
    const r = new TaskRunner();
    const g = gate();
    const done = r.start(["select 1", "bad", "select 3"], g.execute);
    expect(r.current.isRunning).toBe(true);
    expect(statuses(r)).toEqual([TaskStatus.Running, TaskStatus.Waiting, TaskStatus.Waiting]);
    expect(g.waiting.map((w) => w.sql)).toEqual(["select 1"]);
    g.waiting[0]!.release(ok(1));
    await flush();
    expect(g.waiting.map((w) => w.sql)).toEqual(["select 1", "bad"]);
    g.waiting[1]!.release({ result: { success: false, error: "boom" }, queryTime: 2 });
    await flush();
    g.waiting[2]!.release(ok(3));
    expect(await done).toEqual(["select 1", "select 3"]);
    expect(r.current.isRunning).toBe(false);
    expect(statuses(r)).toEqual([TaskStatus.Over, TaskStatus.Over, TaskStatus.Over]);
    expect(r.current.tasks![1]!.result).toEqual({ success: false, error: "boom" });
    expect(r.current.tasks![2]!.queryTime).toBe(3);
  });

  it("Stop during the second of three: first Over, second and third Stopped; the late answer changes nothing", async () => {
    const r = new TaskRunner();
    const g = gate();
    const done = r.start(["a", "b", "c"], g.execute);
    g.waiting[0]!.release(ok(1));
    await flush();
    r.stop();
    expect(r.current.isRunning).toBe(false);
    expect(statuses(r)).toEqual([TaskStatus.Over, TaskStatus.Stopped, TaskStatus.Stopped]);
    g.waiting[1]!.release(ok(2));
    expect(await done).toEqual(["a", "b"]);
    expect(statuses(r)).toEqual([TaskStatus.Over, TaskStatus.Stopped, TaskStatus.Stopped]);
    expect(g.waiting).toHaveLength(2);
  });

  it.each([
    ["close", (r: TaskRunner) => r.close(), undefined],
    ["a newer run", (r: TaskRunner) => void r.start(["x"], () => new Promise<Executed>(() => undefined)), [TaskStatus.Running]],
  ])("%s overtakes the running one, which then touches nothing", async (_n, overtake, after) => {
    const r = new TaskRunner();
    const g = gate();
    const done = r.start(["a", "b"], g.execute);
    overtake(r);
    g.waiting[0]!.release(ok(1));
    await done;
    expect(statuses(r)).toEqual(after);
    expect(r.current.isRunning).toBe(after !== undefined);
    expect(g.waiting).toHaveLength(1);
  });
});

describe("a run whose statement cannot be executed", () => {
  it("ends as Stop ends it and rejects", async () => {
    const r = new TaskRunner();
    const g = gate();
    const done = r.start(["a", "b", "c"], (sql) => (sql === "b" ? Promise.reject<Executed>("no answer") : g.execute(sql)));
    g.waiting[0]!.release(ok(1));
    await expect(done).rejects.toBe("no answer");
    expect(r.current.isRunning).toBe(false);
    expect(statuses(r)).toEqual([TaskStatus.Over, TaskStatus.Stopped, TaskStatus.Stopped]);
  });

  it("after a newer run started, leaves the newer run going", async () => {
    const r = new TaskRunner();
    let fail!: (e: unknown) => void;
    const first = r.start(["a"], () => new Promise<Executed>((_ok, reject) => { fail = reject; }));
    const newer = gate();
    const second = r.start(["x", "y"], newer.execute);
    const runNumber = r.run;
    fail("no answer");
    await expect(first).rejects.toBe("no answer");
    expect(r.run).toBe(runNumber);
    expect(r.current.isRunning).toBe(true);
    expect(statuses(r)).toEqual([TaskStatus.Running, TaskStatus.Waiting]);
    newer.waiting[0]!.release(ok(1));
    await flush();
    newer.waiting[1]!.release(ok(2));
    expect(await second).toEqual(["x", "y"]);
    expect(statuses(r)).toEqual([TaskStatus.Over, TaskStatus.Over]);
  });
});

function deps(over: Partial<ExecuteDeps> = {}) {
  const history: [string, string | null][] = [];
  const sent: string[] = [];
  let clock = 100;
  const d: ExecuteDeps = {
    readonly: false,
    statementReadonly: async (sql) => sql.startsWith("select"),
    query: async (sql) => { sent.push(sql); if (sql.includes("bad")) throw "syntax error"; return output(1); },
    addHistory: (sql, error) => history.push([sql, error]),
    errorText: String,
    readonlyError: "Error: The current connection is 'Read-only' mode",
    now: () => (clock += 10),
    ...over,
  };
  return { d, history, sent };
}

describe("executing one statement", () => {
  it.each([
    // readonly, sql, result, sent, history
    [false, "delete from t", true, ["delete from t"], [["delete from t", null]]],
    [true, "delete from t", false, [], []],
    [true, "select 1", true, ["select 1"], [["select 1", null]]],
    [false, "select bad", false, ["select bad"], [["select bad", "syntax error"]]],
  ] as const)("read-only %s, %s", async (readonly, sql, success, sent, history) => {
    const x = deps({ readonly });
    const got = await executeStatement(x.d, sql);
    expect(got.result.success).toBe(success);
    expect(x.sent).toEqual(sent);
    expect(x.history).toEqual(history);
  });

  it("a refusal carries the read-only text and the start time", async () => {
    const x = deps({ readonly: true });
    expect(await executeStatement(x.d, "drop table t")).toEqual({ result: { success: false, error: "Error: The current connection is 'Read-only' mode" }, queryTime: 110 });
  });

  it("a read-only test that cannot be answered fails the run", async () => {
    const x = deps({ readonly: true, statementReadonly: () => Promise.reject("no answer") });
    await expect(executeStatement(x.d, "select 1")).rejects.toBe("no answer");
  });
});

describe("statement texts from positions", () => {
  const text = "select 1;\r\nselect\n  2; select 3";
  const positions = [
    { startLine: 1, startColumn: 1, endLine: 1, endColumn: 10 },
    { startLine: 2, startColumn: 1, endLine: 3, endColumn: 5 },
    { startLine: 3, startColumn: 6, endLine: 3, endColumn: 9007199254740991 },
  ];
  it("cuts the ranges (line endings as LF, the last reaching its line's end)", () => {
    expect(statementTexts(text, positions)).toEqual(["select 1;", "select\n  2;", "select 3"]);
  });
  it.each([
    [0, "select 1;"], [9, "select 1;"], [12, "select\n  2;"], [30, "select 3"],
  ])("caret at %i is in %j", (offset, want) => {
    expect(pickStatements(text, positions, RunSqlType.CurrentStatement, caretPosition(text, offset))).toBe(want);
  });
  it("no statement under the caret or no positions gives null", () => {
    expect(pickStatements("x", [], RunSqlType.CurrentStatement, { line: 1, column: 1 })).toBeNull();
  });
});

describe("history paging and time", () => {
  it.each([[30, true], [29, false], [0, false]])("a page of %i → more: %s", (n, more) => expect(hasMorePages(n)).toBe(more));
  it("local time with milliseconds as three digits", () => {
    const ms = new Date(2026, 0, 5, 7, 8, 9, 4).getTime();
    expect(historyTime(ms)).toBe("2026-01-05 07:08:09.004");
  });
});
