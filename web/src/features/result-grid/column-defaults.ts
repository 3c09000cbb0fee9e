// Default column widths, measured on one shared off-screen canvas: the name at
// 14 px plus the datatype at 12 px in the page font; the index column by the
// largest row number it shows, in the grid's monospace font.
import { defaultDataWidth, defaultIndexWidth } from "./geometry";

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

export interface IndexNumbers {
  /** The largest row number shown (start number + row count - 1). */
  largest: number;
  /** The font the numbers are drawn in. */
  font: string;
}

export function defaultWidths(
  columns: readonly { name: string; datatype: string }[],
  primaryKeys: readonly string[],
  pageFamily: string,
  index: IndexNumbers,
): number[] {
  const ctx = measurer();
  let largest: number | null = null;
  if (ctx) {
    ctx.font = index.font;
    largest = ctx.measureText(String(index.largest)).width;
  }
  return [
    defaultIndexWidth(largest),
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
