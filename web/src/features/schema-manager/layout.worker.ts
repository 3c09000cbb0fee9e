// The relationship view's layout worker: it lives as long as the view and lays
// out each graph it is sent, one after another, answering the boxes' places
// or the failure's text. Once loaded, it first lays out one small made-up
// graph: the engine's code is then compiled by the time the schema arrives,
// and a large graph lays out markedly faster than on the cold engine. A
// layout asked for meanwhile waits for that one piece.
import { layoutGraph, type LayoutInput } from "./layout-graph";

type Request = { id: number; graph: LayoutInput };

const WARM_UP_TABLES = 16;

/** A chain of tables with a second foreign key every few, reaching a few layers back, like a schema's. */
function warmUpGraph(tables: number): LayoutInput {
  const nodes = Array.from({ length: tables }, (_, i) => ({ id: `t${i}`, width: 288, height: 36 + 32 * (4 + (i % 3)) }));
  const edges: LayoutInput["edges"] = [];
  for (let i = 1; i < tables; i++) {
    edges.push({ id: `e${i}`, source: `t${i}`, target: `t${i - 1}` });
    if (i >= 4 && i % 3 !== 0) edges.push({ id: `f${i}`, source: `t${i}`, target: `t${i - 4}` });
  }
  return { nodes, edges };
}

self.onmessage = (event: MessageEvent<Request>) => {
  const { id, graph } = event.data;
  const began = performance.now();
  // On the clock both sides share (each has its own origin), for the page's breakdown.
  const taken = performance.timeOrigin + began;
  try {
    const positions = layoutGraph(graph);
    self.postMessage({ id, positions, laid: performance.now() - began, taken });
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
};

// When the engine had loaded, on the clock both sides share (the worker's own
// starts only once its script is there).
const loaded = performance.timeOrigin + performance.now();
self.postMessage({ loaded });
const warming = performance.now();
try {
  layoutGraph(warmUpGraph(WARM_UP_TABLES));
} finally {
  self.postMessage({ warm: { loaded, warmedUp: performance.now() - warming } });
}
