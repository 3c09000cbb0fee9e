// The relationship view's layout worker: it lives as long as the view. While
// the page is still reading the schema, it lays out small made-up graphs, one
// task each, so the engine's code is compiled by the time the real graph
// arrives; a layout asked for meanwhile waits for one such piece at most.
import ELK from "elkjs/lib/elk.bundled.js";
import { layoutGraph, type LayoutInput } from "./layout-graph";

const elk = new ELK();
const WARM_UP_PIECES = 6;
const WARM_UP_TABLES = 16;

function warmUpGraph(tables: number, seed: number): LayoutInput {
  const nodes = Array.from({ length: tables }, (_, i) => ({ id: `t${i}`, width: 288, height: 36 + 32 * (4 + ((i + seed) % 3)) }));
  const edges: LayoutInput["edges"] = [];
  for (let i = 1; i < tables; i++) {
    edges.push({ id: `e${i}`, source: `t${i}`, target: `t${i - 1}` });
    const step = 3 + (seed % 5);
    if (i >= step && i % 3 !== 0) edges.push({ id: `f${i}`, source: `t${i}`, target: `t${i - step}` });
  }
  return { nodes, edges };
}

type Request = { id: number; graph: LayoutInput };
const queue: Request[] = [];
let busy = false;
let warmUpsLeft = WARM_UP_PIECES;
// The worker's clock starts with the worker: this is how long the engine took to load.
const loaded = performance.now();
self.postMessage({ loaded });
let warming = 0;

async function next(): Promise<void> {
  if (busy) return;
  busy = true;
  const request = queue.shift();
  if (request) {
    const began = performance.now();
    // On the clock both sides share (each has its own origin), for the page's breakdown.
    const taken = performance.timeOrigin + began;
    try {
      const positions = await layoutGraph(elk, request.graph);
      self.postMessage({ id: request.id, positions, laid: performance.now() - began, taken });
    } catch (error) {
      self.postMessage({ id: request.id, error: String(error) });
    }
  } else if (warmUpsLeft > 0) {
    const began = performance.now();
    await layoutGraph(elk, warmUpGraph(WARM_UP_TABLES, warmUpsLeft)).catch(() => undefined);
    warming += performance.now() - began;
    if (--warmUpsLeft === 0) self.postMessage({ warm: { loaded, warmedUp: warming } });
  }
  busy = false;
  // A new task for the next piece, so that a request that came meanwhile is seen first.
  if (queue.length > 0 || warmUpsLeft > 0) setTimeout(() => void next(), 0);
}

self.onmessage = (event: MessageEvent<Request>) => {
  queue.push(event.data);
  void next();
};
void next();
