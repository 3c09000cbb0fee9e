// The layered layout of the diagram, as the layout worker runs it: every box
// padded by 30 pixels, laid out left to right along the foreign keys (from the
// referencing table to the referenced one) with the engine's other settings
// left at their defaults, unconnected parts set side by side, and each box
// placed 38 pixels in from its laid-out corner.
import { Graph, layout } from "@dagrejs/dagre";
import { connectedParts, packParts } from "./pack-components";

export interface LayoutInput { nodes: { id: string; width: number; height: number }[]; edges: { id: string; source: string; target: string }[] }
export type LayoutOutput = { x: number; y: number }[];

const PADDING = 30;
const INSET = 38;

/** One connected part's padded boxes, laid out: each box's corner (a missing coordinate counting as 0) and size. */
function layOutPart(part: LayoutInput): { x: number; y: number; width: number; height: number }[] {
  // A multigraph, so that two foreign keys between the same tables stay two edges.
  const graph = new Graph({ multigraph: true });
  graph.setGraph({ rankdir: "LR" });
  for (const n of part.nodes) graph.setNode(n.id, { width: n.width + PADDING, height: n.height + PADDING });
  for (const e of part.edges) graph.setEdge(e.source, e.target, {}, e.id);
  layout(graph);
  // The engine places each box by its centre.
  const corner = (centre: number | undefined, size: number) => (centre === undefined ? 0 : centre - size / 2);
  return part.nodes.map((n) => {
    const laid = graph.node(n.id);
    return { x: corner(laid.x, laid.width), y: corner(laid.y, laid.height), width: laid.width, height: laid.height };
  });
}

export function layoutGraph(input: LayoutInput): LayoutOutput {
  const known = new Set(input.nodes.map((n) => n.id));
  for (const e of input.edges) {
    // The engine would make up a box for an unknown end; such a graph is not laid out at all.
    const unknown = [e.source, e.target].find((end) => !known.has(end));
    if (unknown !== undefined) throw new Error(`The edge ${e.id} refers to the unknown table ${unknown}`);
  }
  const parts = connectedParts(input);
  const boxes = parts.map((p) => layOutPart(p.graph));
  const offsets = packParts(boxes);
  const positions: LayoutOutput = input.nodes.map(() => ({ x: INSET, y: INSET }));
  parts.forEach((p, i) => p.nodes.forEach((node, j) => {
    positions[node] = { x: boxes[i]![j]!.x + offsets[i]!.x + INSET, y: boxes[i]![j]!.y + offsets[i]!.y + INSET };
  }));
  return positions;
}
