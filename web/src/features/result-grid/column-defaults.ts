// Default column widths, measured on one shared off-screen canvas: the name at
// 14 px plus the datatype at 12 px in the page font.
import { defaultDataWidth, INDEX_COLUMN } from "./geometry";

let shared: CanvasRenderingContext2D | null | undefined;

function measurer(): CanvasRenderingContext2D | null {
  if (shared === undefined) {
    try {
      shared = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
    } catch {
      shared = null;
    }
  }
  return shared;
}

export function defaultWidths(columns: readonly { name: string; datatype: string }[], primaryKeys: readonly string[], pageFamily: string): number[] {
  const ctx = measurer();
  return [
    INDEX_COLUMN.defaultWidth,
    ...columns.map((c) => {
      let measured: number | null = null;
      if (ctx) {
        ctx.font = `14px ${pageFamily}`;
        const name = ctx.measureText(c.name).width;
        ctx.font = `12px ${pageFamily}`;
        measured = name + ctx.measureText(c.datatype).width;
      }
      return defaultDataWidth(measured, primaryKeys.includes(c.name));
    }),
  ];
}
