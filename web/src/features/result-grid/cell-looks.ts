// The texts the last frame drew in its cells, already cut to their cells'
// room. A scrolled frame mostly shows cells the frame before it showed, so it
// reads, formats and measures only the cells that came into view. Only the
// last frame's cells are kept, so the memory is one screen's worth.
import type { GridColors } from "./palette";

export interface CellLook {
  /** The text as drawn (cut to fit), or null when nothing is drawn. */
  text: string | null;
  font: string;
  color: keyof GridColors;
  /** The room the text was cut for. */
  room: number;
}

export class CellLooks {
  private last = new Map<number, CellLook>();
  private next = new Map<number, CellLook>();
  private inputs: readonly unknown[] = [];

  /**
   * Starts a frame. `inputs` are what a look depends on besides the cell's
   * value and room (the result, the formats, the fonts, the measures): when one
   * of them is not the last frame's, every look is worked out afresh.
   */
  begin(inputs: readonly unknown[]): void {
    if (inputs.length !== this.inputs.length || inputs.some((v, i) => v !== this.inputs[i])) this.last.clear();
    this.inputs = inputs;
    this.next.clear();
  }

  /** The look the last frame drew for the cell at `key`, if it was cut for the same room. */
  get(key: number, room: number): CellLook | undefined {
    const look = this.last.get(key);
    if (look === undefined || look.room !== room) return undefined;
    this.next.set(key, look);
    return look;
  }

  set(key: number, look: CellLook): void {
    this.next.set(key, look);
  }

  /** Ends the frame: its looks are the ones the next frame may reuse. */
  end(): void {
    const done = this.last;
    this.last = this.next;
    this.next = done;
    this.next.clear();
  }

  /** Forgets every look (after the fonts' measures changed). */
  clear(): void {
    this.last.clear();
    this.next.clear();
  }
}
