// The view's layout engine over a stand-in worker: one worker for the view's
// layouts, a stale layout dropped (its worker ended) instead of waited for,
// and a failed layout leaving the boxes at the origin.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { buildNodes } from "../diagram";
import { startLayoutEngine } from "../layout";

class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onerror: ((e: { message: string; preventDefault(): void }) => void) | null = null;
  posted: { id: number; graph: { nodes: { id: string }[] } }[] = [];
  ended = false;
  constructor() { FakeWorker.made.push(this); }
  postMessage(message: FakeWorker["posted"][number]) { this.posted.push(message); }
  terminate() { this.ended = true; }
  /** Answers the last layout asked of this worker, each box at (10 × its index, 5). */
  answer(error?: string) {
    const last = this.posted.at(-1)!;
    this.onmessage?.({ data: error ? { id: last.id, error } : { id: last.id, positions: last.graph.nodes.map((_, i) => ({ x: 10 * i, y: 5 })) } });
  }
}

const table = (name: string) => ({ tableName: name, tableType: "table" as const, columns: [{ name: "id", datatype: "int", notNull: true, defaultValue: null, primaryKey: true }] });
const nodes = buildNodes("s", [table("a"), table("b")], {});
const saved = (globalThis as { Worker?: unknown }).Worker;

describe("layout engine", () => {
  beforeEach(() => {
    FakeWorker.made = [];
    (globalThis as { Worker?: unknown }).Worker = FakeWorker;
  });
  afterEach(() => { (globalThis as { Worker?: unknown }).Worker = saved; });

  it("starts its worker at once and lays out one layout after another on it", async () => {
    const engine = startLayoutEngine();
    expect(FakeWorker.made).toHaveLength(1);
    const first = engine.layout(nodes, []);
    FakeWorker.made[0]!.answer();
    expect((await first)!.map((n) => n.position)).toEqual([{ x: 0, y: 5 }, { x: 10, y: 5 }]);
    const second = engine.layout(nodes, []);
    FakeWorker.made[0]!.answer();
    expect(await second).not.toBeNull();
    expect(FakeWorker.made).toHaveLength(1);
    engine.dispose();
    expect(FakeWorker.made[0]!.ended).toBe(true);
  });

  it("drops a layout that a newer one overtakes: its worker ends and a fresh one lays out the new graph", async () => {
    const engine = startLayoutEngine();
    const stale = engine.layout(nodes, []);
    const fresh = engine.layout(nodes.slice(0, 1), []);
    expect(await stale).toBeNull();
    expect(FakeWorker.made).toHaveLength(2);
    expect(FakeWorker.made[0]!.ended).toBe(true);
    FakeWorker.made[0]!.answer(); // a late answer of the ended worker changes nothing
    FakeWorker.made[1]!.answer();
    expect((await fresh)!.map((n) => n.id)).toEqual(["a"]);
  });

  it("a failed layout leaves every box at the origin, and the next layout gets a new worker", async () => {
    const engine = startLayoutEngine();
    const failed = engine.layout(nodes, []);
    FakeWorker.made[0]!.answer("boom");
    expect((await failed)!.map((n) => n.position)).toEqual([{ x: 0, y: 0 }, { x: 0, y: 0 }]);
    const next = engine.layout(nodes, []);
    expect(FakeWorker.made).toHaveLength(2);
    FakeWorker.made[1]!.answer();
    expect((await next)![1]!.position).toEqual({ x: 10, y: 5 });
  });
});
