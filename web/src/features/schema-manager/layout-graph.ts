// The layered layout of the diagram, as the layout worker runs it: every box
// padded by 30 pixels, laid out left to right along the foreign keys (from the
// referencing table to the referenced one) with the engine's other settings
// left at their defaults, and each box placed 38 pixels in from its laid-out
// corner.
import { Graph, layout } from "@dagrejs/dagre";

export interface LayoutInput { nodes: { id: string; width: number; height: number }[]; edges: { id: string; source: string; target: string }[] }
export type LayoutOutput = { x: number; y: number }[];

const PADDING = 30;
const INSET = 38;

export function layoutGraph(input: LayoutInput): LayoutOutput {
  // A multigraph, so that two foreign keys between the same tables stay two edges.
  const graph = new Graph({ multigraph: true });
  graph.setGraph({ rankdir: "LR" });
  for (const n of input.nodes) graph.setNode(n.id, { width: n.width + PADDING, height: n.height + PADDING });
  for (const e of input.edges) {
    // The engine would make up a box for an unknown end; such a graph is not laid out at all.
    const unknown = [e.source, e.target].find((end) => !graph.hasNode(end));
    if (unknown !== undefined) throw new Error(`The edge ${e.id} refers to the unknown table ${unknown}`);
    graph.setEdge(e.source, e.target, {}, e.id);
  }
  layout(graph);
  // The engine places each box by its centre.
  const corner = (centre: number | undefined, size: number) => (centre === undefined ? 0 : centre - size / 2) + INSET;
  return input.nodes.map((n) => {
    const laid = graph.node(n.id);
    return { x: corner(laid.x, laid.width), y: corner(laid.y, laid.height) };
  });
}
