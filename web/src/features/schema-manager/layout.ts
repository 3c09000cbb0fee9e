// Lays the diagram out in a worker started for this one layout and ended
// after it. A failed layout leaves every box at the origin.
import type { DiagramEdge, DiagramNode } from "./diagram";
import type { LayoutOutput } from "./layout-graph";

export async function layoutNodes(nodes: readonly DiagramNode[], edges: readonly DiagramEdge[]): Promise<DiagramNode[]> {
  if (nodes.length === 0) return [];
  // The time from starting the worker to the positions, as a performance
  // entry the benchmark reads.
  const started = performance.now();
  const worker = new Worker(new URL("./layout.worker.ts", import.meta.url), { type: "module" });
  try {
    const positions = await new Promise<LayoutOutput>((resolve, reject) => {
      worker.onmessage = (e: MessageEvent<{ positions?: LayoutOutput; error?: string }>) => (e.data.positions ? resolve(e.data.positions) : reject(e.data.error));
      worker.onerror = (e) => reject(e.message);
      worker.postMessage({
        nodes: nodes.map((n) => ({ id: n.id, width: n.width, height: n.height })),
        edges: edges.map((e) => ({ id: e.id, source: e.source, target: e.target })),
      });
    });
    performance.measure("schema-manager-layout", { start: started });
    return nodes.map((n, i) => ({ ...n, position: positions[i] ?? { x: 0, y: 0 } }));
  } catch {
    return nodes.map((n) => ({ ...n, position: { x: 0, y: 0 } }));
  } finally {
    worker.terminate();
  }
}
