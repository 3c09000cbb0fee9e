// The layered layout of the diagram, as the layout worker runs it: every box
// padded by 30 pixels, the engine's default algorithm and settings, and each
// box placed 38 pixels in from its laid-out corner.
import type { ELK } from "elkjs/lib/elk-api";

export interface LayoutInput { nodes: { id: string; width: number; height: number }[]; edges: { id: string; source: string; target: string }[] }
export type LayoutOutput = { x: number; y: number }[];

export async function layoutGraph(elk: ELK, input: LayoutInput): Promise<LayoutOutput> {
  const graph = await elk.layout({
    id: "root",
    children: input.nodes.map((n) => ({ id: n.id, width: n.width + 30, height: n.height + 30 })),
    edges: input.edges.map((e) => ({ id: e.id, sources: [e.source], targets: [e.target] })),
  });
  return (graph.children ?? []).map((c) => ({ x: (c.x ?? 0) + 38, y: (c.y ?? 0) + 38 }));
}
