// The relationship view's layout worker: it lives as long as the view. While
// the page is still reading the schema, it lays out small made-up graphs, one
// task each, so the engine's code is compiled by the time the real graph
// arrives; a layout asked for meanwhile waits for one such piece at most.
// The first piece goes even before a layout that came while the engine was
// loading: a large graph laid out on the cold engine takes longer than the
// piece and the layout after it together. Once a real layout has run the
// engine is warm, and the pieces left are dropped.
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
// When the engine had loaded, on the clock both sides share (the worker's own
// starts only once its script is there). The engine registers its algorithms
// in a task of its own after this module has run; nothing is laid out before.
let loaded = 0;
const ready = elk.knownLayoutAlgorithms().then(() => {
  loaded = performance.timeOrigin + performance.now();
  self.postMessage({ loaded });
});
let warming = 0;
const warmedUp = () => self.postMessage({ warm: { loaded, warmedUp: warming } });

async function next(): Promise<void> {
  if (busy) return;
  busy = true;
  await ready;
  const request = warmUpsLeft < WARM_UP_PIECES ? queue.shift() : undefined;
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
    if (warmUpsLeft > 0) {
      warmUpsLeft = 0;
      warmedUp();
    }
  } else if (warmUpsLeft > 0) {
    const began = performance.now();
    await layoutGraph(elk, warmUpGraph(WARM_UP_TABLES, warmUpsLeft)).catch(() => undefined);
    warming += performance.now() - began;
    if (--warmUpsLeft === 0) warmedUp();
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
