// The relationship view's layout worker: it lives as long as the view and lays
// out each graph it is sent, one after another, answering the boxes' places
// or the failure's text.
import { layoutGraph, type LayoutInput } from "./layout-graph";

type Request = { id: number; graph: LayoutInput };

// When the engine had loaded, on the clock both sides share (the worker's own
// starts only once its script is there), for the page's breakdown.
self.postMessage({ loaded: performance.timeOrigin + performance.now() });

self.onmessage = (event: MessageEvent<Request>) => {
  const { id, graph } = event.data;
  const began = performance.now();
  const taken = performance.timeOrigin + began;
  try {
    const positions = layoutGraph(graph);
    self.postMessage({ id, positions, laid: performance.now() - began, taken });
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
};
