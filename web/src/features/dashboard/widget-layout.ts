// Where widgets sit on the canvas: stored widgets become canvas nodes, moves
// never leave the positive quadrant, and the search suggests each name once.
import type { Widget } from "./widget-config";
import type { WidgetFlowNode } from "./widget-node";

export const SNAP_GRID: [number, number] = [12, 12];
export const DUPLICATE_OFFSET = 36;
export const NEW_WIDGET = { x: 100, y: 100, width: 300, height: 300 } as const;

export function widgetNode(widget: Widget): WidgetFlowNode {
  return {
    id: widget.wid, type: "widget", position: { x: widget.x, y: widget.y }, width: widget.width, height: widget.height,
    dragHandle: ".dash-widget-head", data: { widget },
  };
}

/** The canvas keeps widgets right of and below the origin. */
export const CANVAS_EXTENT: [[number, number], [number, number]] = [[0, 0], [Number.POSITIVE_INFINITY, Number.POSITIVE_INFINITY]];

/** The place stored when a drag ends: whole numbers, never left of or above the origin. */
export const storedPosition = (p: { x: number; y: number }) => ({ x: Math.max(0, Math.round(p.x)), y: Math.max(0, Math.round(p.y)) });

/** A copy's place: 36 right and below the original, in whole numbers, with the same size. */
export function duplicatePlace(node: { position: { x: number; y: number }; width?: number; height?: number }, widget: Widget) {
  return {
    x: Math.round(node.position.x + DUPLICATE_OFFSET), y: Math.round(node.position.y + DUPLICATE_OFFSET),
    width: Math.round(node.width ?? widget.width), height: Math.round(node.height ?? widget.height),
  };
}

/** The names the search box suggests: each once, in the interface language's order. */
export function widgetNames(widgets: readonly Widget[], language: string): string[] {
  const collator = new Intl.Collator(language);
  return [...new Set(widgets.map((w) => w.config.name))].sort((a, b) => collator.compare(a, b));
}
