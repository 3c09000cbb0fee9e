// Unconnected parts of a diagram, side by side: a schema's tables without
// foreign keys, or groups of tables with none between the groups, would
// otherwise all share the layered layout's first layer and stand in one long
// column. Each part is laid out on its own and the parts are set in rows, the
// largest first, the rows about 1.6 times as wide as the parts are high
// together, 20 pixels apart.
import type { LayoutInput, LayoutOutput } from "./layout-graph";

const SPACING = 20;
const ASPECT_RATIO = 1.6;

/** The input's nodes in groups joined by edges, each group's nodes and edges in input order. */
export function connectedParts(input: LayoutInput): { nodes: number[]; graph: LayoutInput }[] {
  const index = new Map(input.nodes.map((n, i) => [n.id, i]));
  const root = input.nodes.map((_, i) => i);
  const find = (i: number): number => (root[i] === i ? i : (root[i] = find(root[i]!)));
  for (const e of input.edges) root[find(index.get(e.source)!)] = find(index.get(e.target)!);
  const parts = new Map<number, { nodes: number[]; graph: LayoutInput }>();
  input.nodes.forEach((n, i) => {
    const r = find(i);
    if (!parts.has(r)) parts.set(r, { nodes: [], graph: { nodes: [], edges: [] } });
    parts.get(r)!.nodes.push(i);
    parts.get(r)!.graph.nodes.push(n);
  });
  for (const e of input.edges) parts.get(find(index.get(e.source)!))!.graph.edges.push(e);
  return [...parts.values()];
}

/**
 * Places laid-out parts in rows. `boxes`: each part's boxes (corner and size); answers each part's offset, which the
 * part's boxes are moved by so that its top left corner lands at the place found.
 */
export function packParts(boxes: readonly { x: number; y: number; width: number; height: number }[][]): LayoutOutput {
  const extents = boxes.map((part) => {
    const left = Math.min(...part.map((b) => b.x));
    const top = Math.min(...part.map((b) => b.y));
    return { left, top, width: Math.max(...part.map((b) => b.x + b.width)) - left, height: Math.max(...part.map((b) => b.y + b.height)) - top };
  });
  const area = extents.reduce((sum, e) => sum + (e.width + SPACING) * (e.height + SPACING), 0);
  const rowWidth = Math.max(...extents.map((e) => e.width), Math.sqrt(area) * ASPECT_RATIO);
  // Largest first; parts of one size keep their order.
  const order = extents.map((_, i) => i).sort((a, b) => extents[b]!.width * extents[b]!.height - extents[a]!.width * extents[a]!.height);
  const offsets: LayoutOutput = extents.map(() => ({ x: 0, y: 0 }));
  let x = 0, y = 0, rowHeight = 0;
  for (const i of order) {
    const e = extents[i]!;
    // A part begins a new row when it, with the space after it, would pass the row's width.
    if (x > 0 && x + e.width + SPACING > rowWidth) {
      y += rowHeight + SPACING;
      x = 0;
      rowHeight = 0;
    }
    offsets[i] = { x: x - e.left, y: y - e.top };
    x += e.width + SPACING;
    rowHeight = Math.max(rowHeight, e.height);
  }
  return offsets;
}
