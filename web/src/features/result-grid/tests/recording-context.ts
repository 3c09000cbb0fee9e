// Test-only stand-in for the canvas 2D context: it records what is drawn
// (texts with position, font and colour; rectangles; strokes) so tests can
// assert on the draw list. Text widths come from a fixed font: 7 px a character.
import type { DrawContext } from "../renderer";

export const CHAR_WIDTH = 7;

export type DrawOp =
  | { op: "text"; text: string; x: number; y: number; font: string; color: string; align: string }
  | { op: "fillRect"; x: number; y: number; w: number; h: number; color: string }
  | { op: "roundRect"; x: number; y: number; w: number; h: number; r: number }
  | { op: "stroke"; color: string; width: number }
  | { op: "fill"; color: string }
  | { op: "line"; x1: number; y1: number; x2: number; y2: number };

export class RecordingContext implements DrawContext {
  ops: DrawOp[] = [];
  font = "10px sans-serif";
  fillStyle: string | CanvasGradient | CanvasPattern = "#000";
  strokeStyle: string | CanvasGradient | CanvasPattern = "#000";
  lineWidth = 1;
  lineCap: CanvasLineCap = "butt";
  textBaseline: CanvasTextBaseline = "alphabetic";
  textAlign: CanvasTextAlign = "start";
  private at: [number, number] = [0, 0];
  private path: DrawOp[] = [];

  texts(): Extract<DrawOp, { op: "text" }>[] {
    return this.ops.filter((o): o is Extract<DrawOp, { op: "text" }> => o.op === "text");
  }
  fillText(text: string, x: number, y: number): void {
    this.ops.push({ op: "text", text, x, y, font: this.font, color: String(this.fillStyle), align: this.textAlign });
  }
  measureText(text: string): TextMetrics {
    return { width: text.length * CHAR_WIDTH } as TextMetrics;
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    this.ops.push({ op: "fillRect", x, y, w, h, color: String(this.fillStyle) });
  }
  clearRect(): void {}
  beginPath(): void { this.path = []; }
  moveTo(x: number, y: number): void { this.at = [x, y]; }
  lineTo(x: number, y: number): void {
    this.path.push({ op: "line", x1: this.at[0], y1: this.at[1], x2: x, y2: y });
    this.at = [x, y];
  }
  roundRect(x: number, y: number, w: number, h: number, r?: number | DOMPointInit | (number | DOMPointInit)[]): void {
    this.path.push({ op: "roundRect", x, y, w, h, r: typeof r === "number" ? r : 0 });
  }
  stroke(): void {
    this.ops.push(...this.path, { op: "stroke", color: String(this.strokeStyle), width: this.lineWidth });
  }
  fill(): void {
    this.ops.push(...this.path, { op: "fill", color: String(this.fillStyle) });
  }
  setTransform(): void {}
  save(): void {}
  restore(): void {}
}
