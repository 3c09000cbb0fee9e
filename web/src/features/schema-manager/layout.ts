// The layout engine of one relationship view: a worker started with the view,
// so that the layout library loads (and warms up) while the schema is still
// being read, and reused for every later layout of that view. A layout asked
// for while an older one still runs drops the older one: its worker is ended
// and a fresh one takes the new layout, rather than the new layout waiting.
// A failed layout leaves every box at the origin.
import type { DiagramEdge, DiagramNode } from "./diagram";
import type { LayoutOutput } from "./layout-graph";

export interface LayoutEngine {
  /** The nodes placed; null when a newer layout was asked for before this one finished. */
  layout(nodes: readonly DiagramNode[], edges: readonly DiagramEdge[]): Promise<DiagramNode[] | null>;
  /** Ends the worker; later layouts start a new one. */
  dispose(): void;
}

/**
 * `laid`: the engine's own time for the layout (ms); `taken`: when the engine began it (ms since the epoch);
 * `loaded`: sent once the engine has loaded (ms since the epoch); `warm`: once the warm-up is done.
 */
type Reply = { id: number; positions?: LayoutOutput; error?: string; laid?: number; taken?: number; loaded?: number; warm?: { loaded: number; warmedUp: number } };
interface Pending { id: number; settle: (positions: LayoutOutput | null, failed: boolean, reply?: Reply) => void }

export function startLayoutEngine(): LayoutEngine {
  let worker: Worker | null = null;
  let pending: Pending | null = null;
  let nextId = 0;

  const stop = () => {
    worker?.terminate();
    worker = null;
  };
  const start = (): Worker => {
    const startedAt = performance.now();
    performance.mark("schema-manager-engine-start");
    const w = new Worker(new URL("./layout.worker.ts", import.meta.url), { type: "module" });
    w.onmessage = (e: MessageEvent<Reply>) => {
      if (e.data.loaded !== undefined) {
        performance.measure("schema-manager-engine-loaded", { start: startedAt, duration: Math.max(0, e.data.loaded - performance.timeOrigin - startedAt) });
        return;
      }
      if (e.data.warm) {
        // The engine's start, for the benchmark: until the warm-up was done, and its own share.
        performance.measure("schema-manager-engine-ready", { start: startedAt });
        performance.measure("schema-manager-engine-warm-up", { start: startedAt, duration: e.data.warm.warmedUp });
        return;
      }
      if (!pending || e.data.id !== pending.id) return;
      const done = pending;
      pending = null;
      if (e.data.positions) done.settle(e.data.positions, false, e.data);
      else {
        // A worker whose layout failed is not trusted with the next one.
        stop();
        done.settle(null, true);
      }
    };
    w.onerror = (e) => {
      e.preventDefault();
      stop();
      const done = pending;
      pending = null;
      done?.settle(null, true);
    };
    return w;
  };
  worker = start();

  return {
    layout(nodes, edges) {
      if (nodes.length === 0) return Promise.resolve([]);
      if (pending) {
        pending.settle(null, false);
        pending = null;
        stop();
      }
      worker ??= start();
      // The time from asking for the layout to the positions, as a
      // performance entry the benchmark reads.
      const started = performance.now();
      performance.mark("schema-manager-layout-asked");
      const id = ++nextId;
      return new Promise<DiagramNode[] | null>((resolve) => {
        pending = {
          id,
          settle: (positions, failed, reply) => {
            if (failed) resolve(nodes.map((n) => ({ ...n, position: { x: 0, y: 0 } })));
            else if (!positions) resolve(null);
            else {
              const end = performance.now();
              performance.measure("schema-manager-layout", { start: started, end });
              // Where that time went, for the benchmark's breakdown.
              performance.measure("schema-manager-layout-engine", { start: started, duration: reply?.laid ?? 0 });
              const waited = reply?.taken === undefined ? 0 : Math.max(0, reply.taken - performance.timeOrigin - started);
              performance.measure("schema-manager-layout-waited", { start: started, duration: waited });
              resolve(nodes.map((n, i) => ({ ...n, position: positions[i] ?? { x: 0, y: 0 } })));
            }
          },
        };
        worker!.postMessage({
          id,
          graph: {
            nodes: nodes.map((n) => ({ id: n.id, width: n.width, height: n.height })),
            edges: edges.map((e) => ({ id: e.id, source: e.source, target: e.target })),
          },
        });
      });
    },
    dispose() {
      if (pending) pending.settle(null, false);
      pending = null;
      stop();
    },
  };
}
