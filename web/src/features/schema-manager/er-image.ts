// The relationship view as a PNG, drawn here at the diagram's node positions
// rather than captured from the canvas library, so the image is the same
// whatever part of the canvas is on screen or rendered.
import { Position, getSmoothStepPath } from "@xyflow/react";
import { HEADER_HEIGHT, NODE_WIDTH, ROW_HEIGHT, nodeHeight, type DiagramEdge, type DiagramNode } from "./diagram";

export type ImageScheme = "light" | "dark";
export const IMAGE_SCALES = [1, 2, 4, 6] as const;

/** What the credit line at the bottom right says. */
export const IMAGE_CREDIT = "Velmorine";
export const BLOB_FAILED = "Failed to create blob from canvas, this might be because the image is too large.";

const MARGIN = 32;
const ACCENT = "#1D84EC";
const KEY = "#CA8A06";

export const IMAGE_COLORS: Record<ImageScheme, { background: string; border: string; dot: string; edge: string; tableName: string; columnName: string; dataType: string }> = {
  light: { background: "#fff", border: "#E4E4E7", dot: "#b9b9b9", edge: "#B1B1B7", tableName: "#0A0A0A", columnName: "#3D3D3D", dataType: "#909194" },
  dark: { background: "#111", border: "#262626", dot: "#4c4c4c", edge: "#B1B1B7", tableName: "#FFF", columnName: "#DCDCDC", dataType: "#9B9BA1" },
};

type Node = Pick<DiagramNode, "id" | "position" | "data">;

/** The nodes moved so the smallest x and y are the margin, and the unscaled canvas size. */
export function imageFrame(nodes: readonly Node[]): { nodes: Node[]; width: number; height: number } {
  if (nodes.length === 0) return { nodes: [], width: 0, height: 0 };
  const dx = MARGIN - Math.min(...nodes.map((n) => n.position.x));
  const dy = MARGIN - Math.min(...nodes.map((n) => n.position.y));
  const moved = nodes.map((n) => ({ ...n, position: { x: n.position.x + dx, y: n.position.y + dy } }));
  return {
    nodes: moved,
    width: MARGIN + Math.max(...moved.map((n) => n.position.x + NODE_WIDTH)),
    height: MARGIN + Math.max(...moved.map((n) => n.position.y + nodeHeight(n.data.columns.length))),
  };
}

/** The badges of a column row, from the right edge inwards. */
export function columnBadges(column: { defaultValue: string | null; notNull: boolean }, indexed: boolean): string[] {
  const badges: string[] = [];
  if (indexed) badges.push("I");
  if (column.defaultValue !== null) badges.push("D");
  if (column.notNull) badges.push("N");
  return badges;
}

/** The text cut at its end, with "..." appended, until it fits `width`; unchanged when it fits. */
export function fitText(measure: (text: string) => number, text: string, width: number): string {
  if (measure(text) <= width) return text;
  let kept = text;
  while (kept.length > 0 && measure(kept + "...") > width) kept = kept.slice(0, -1);
  return kept + "...";
}

const rowCentre = (node: Node, row: number) => node.position.y + HEADER_HEIGHT + row * ROW_HEIGHT + ROW_HEIGHT / 2;

/** The edges whose two columns are on the diagram, as start and end points. */
export function edgeLines(nodes: readonly Node[], edges: readonly DiagramEdge[]): { sx: number; sy: number; tx: number; ty: number }[] {
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const lines: { sx: number; sy: number; tx: number; ty: number }[] = [];
  for (const e of edges) {
    const from = byId.get(e.source), to = byId.get(e.target);
    const fromRow = from?.data.columns.findIndex((c) => c.name === e.sourceHandle) ?? -1;
    const toRow = to?.data.columns.findIndex((c) => c.name === e.targetHandle) ?? -1;
    if (!from || !to || fromRow < 0 || toRow < 0) continue;
    lines.push({ sx: from.position.x + NODE_WIDTH, sy: rowCentre(from, fromRow), tx: to.position.x, ty: rowCentre(to, toRow) });
  }
  return lines;
}

function tableIcon(ctx: CanvasRenderingContext2D, x: number, y: number, view: boolean): void {
  ctx.save();
  ctx.strokeStyle = ACCENT;
  ctx.lineWidth = 1.5;
  if (view) {
    ctx.beginPath();
    ctx.ellipse(x + 8, y, 7, 4.5, 0, 0, Math.PI * 2);
    ctx.stroke();
    ctx.beginPath();
    ctx.arc(x + 8, y, 2, 0, Math.PI * 2);
    ctx.fillStyle = ACCENT;
    ctx.fill();
  } else {
    ctx.strokeRect(x + 1, y - 7, 14, 14);
    ctx.beginPath();
    ctx.moveTo(x + 1, y - 2.3); ctx.lineTo(x + 15, y - 2.3);
    ctx.moveTo(x + 1, y + 2.3); ctx.lineTo(x + 15, y + 2.3);
    ctx.moveTo(x + 6, y - 2.3); ctx.lineTo(x + 6, y + 7);
    ctx.stroke();
  }
  ctx.restore();
}

function keyIcon(ctx: CanvasRenderingContext2D, x: number, y: number): void {
  ctx.save();
  ctx.strokeStyle = KEY;
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.arc(x + 5, y, 3.5, 0, Math.PI * 2);
  ctx.moveTo(x + 8.5, y); ctx.lineTo(x + 15, y);
  ctx.moveTo(x + 12, y); ctx.lineTo(x + 12, y + 3);
  ctx.moveTo(x + 15, y); ctx.lineTo(x + 15, y + 3);
  ctx.stroke();
  ctx.restore();
}

export interface ImageOptions { scheme: ImageScheme; scale: number; fontFamily?: string }

/** Draws the diagram and encodes it as PNG bytes. */
export async function renderErImage(nodesIn: readonly Node[], edges: readonly DiagramEdge[], options: ImageOptions): Promise<Uint8Array> {
  const { nodes, width, height } = imageFrame(nodesIn);
  const colors = IMAGE_COLORS[options.scheme];
  const font = options.fontFamily ?? (getComputedStyle(document.body).fontFamily || "sans-serif");
  const canvas = document.createElement("canvas");
  canvas.width = Math.floor(width * options.scale);
  canvas.height = Math.floor(height * options.scale);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(BLOB_FAILED);
  ctx.scale(options.scale, options.scale);
  ctx.fillStyle = colors.background;
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = colors.dot;
  for (let x = 10; x < width; x += 20) {
    for (let y = 10; y < height; y += 20) {
      ctx.beginPath();
      ctx.arc(x, y, 0.5, 0, Math.PI * 2);
      ctx.fill();
    }
  }

  ctx.save();
  ctx.strokeStyle = colors.edge;
  ctx.setLineDash([6, 6]);
  for (const l of edgeLines(nodes, edges)) {
    const [path] = getSmoothStepPath({ sourceX: l.sx, sourceY: l.sy, sourcePosition: Position.Right, targetX: l.tx, targetY: l.ty, targetPosition: Position.Left, borderRadius: 6, offset: 20 });
    ctx.stroke(new Path2D(path));
  }
  ctx.restore();

  ctx.textBaseline = "middle";
  for (const n of nodes) {
    const { x, y } = n.position;
    const h = nodeHeight(n.data.columns.length);
    ctx.save();
    ctx.shadowColor = "rgba(0,0,0,0.3)";
    ctx.shadowBlur = 40;
    ctx.shadowOffsetY = 20;
    ctx.beginPath();
    ctx.roundRect(x, y, NODE_WIDTH, h, 4);
    ctx.fillStyle = colors.background;
    ctx.fill();
    ctx.restore();
    ctx.strokeStyle = colors.border;
    ctx.beginPath();
    ctx.roundRect(x, y, NODE_WIDTH, h, 4);
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(x, y + HEADER_HEIGHT);
    ctx.lineTo(x + NODE_WIDTH, y + HEADER_HEIGHT);
    ctx.stroke();

    tableIcon(ctx, x + 16, y + HEADER_HEIGHT / 2, n.data.tableType === "view");
    ctx.font = `14px ${font}`;
    ctx.fillStyle = colors.tableName;
    ctx.textAlign = "left";
    const measure = (s: string) => ctx.measureText(s).width;
    ctx.fillText(fitText(measure, n.data.tableName, 232), x + 40, y + HEADER_HEIGHT / 2);

    const indexed = new Set(Object.values(n.data.indexs).flatMap((i) => i.columns));
    n.data.columns.forEach((c, row) => {
      const cy = rowCentre(n, row);
      if (c.primaryKey) keyIcon(ctx, x + 16, cy);
      ctx.font = `14px ${font}`;
      ctx.textAlign = "left";
      ctx.fillStyle = colors.columnName;
      ctx.fillText(fitText(measure, c.name, 116), x + 40, cy);
      const badges = columnBadges(c, indexed.has(c.name));
      badges.forEach((letter, i) => {
        const bx = x + NODE_WIDTH - 16 - 12 - 20 * i;
        ctx.strokeStyle = colors.dataType;
        ctx.beginPath();
        ctx.roundRect(bx, cy - 6, 12, 12, 4);
        ctx.stroke();
        ctx.font = `8px ${font}`;
        ctx.textAlign = "center";
        ctx.fillStyle = colors.dataType;
        ctx.fillText(letter, bx + 6, cy);
      });
      const right = badges.length === 0 ? x + NODE_WIDTH - 16 : x + NODE_WIDTH - 16 - 12 - 20 * (badges.length - 1) - 8;
      ctx.font = `14px ${font}`;
      ctx.textAlign = "right";
      ctx.fillStyle = colors.dataType;
      ctx.fillText(fitText(measure, c.datatype, 116 - 20 * badges.length), right, cy);
    });
  }

  ctx.font = `14px ${font}`;
  ctx.textAlign = "right";
  ctx.fillStyle = ACCENT;
  ctx.fillText(IMAGE_CREDIT, width - 7, height - 14);

  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob(resolve, "image/png");
    } catch {
      resolve(null);
    }
  });
  if (!blob) throw new Error(BLOB_FAILED);
  return new Uint8Array(await blob.arrayBuffer());
}
