// ReplyDecoderClient: the page side of the decoder. It hands each reply buffer
// to the worker (transferred, never copied) and matches answers by id.
import type { DecodeAnswer, DecodeRequest, DecoderPort } from "./protocol";
import type { PackedValue } from "./reader";
import type { IndexedReply } from "./row-index";

interface Pending {
  resolve(value: PackedValue | IndexedReply | ArrayBuffer): void;
  reject(reason: string): void;
}

export class ReplyDecoderClient {
  // Ids run upward from the lowest safe integer, so they stay unique for the page's life.
  private lastId = -Number.MAX_SAFE_INTEGER;
  private readonly pending = new Map<number, Pending>();

  constructor(private readonly port: DecoderPort) {
    port.addEventListener("message", (event) => this.answered(event.data));
    // A worker that fails as a whole (it could not load, say) would never answer:
    // release every waiting caller with the failure.
    port.addEventListener("error", (event) => {
      const text = (event as ErrorEvent).message || "The reply decoder failed";
      this.rejectAll(text);
    });
  }

  decode<T = PackedValue>(buffer: ArrayBuffer): Promise<T> {
    return this.request<T>(buffer);
  }

  /** A `sql_query` reply kept packed, with the offset of every cell (see row-index.ts). */
  decodeRows(buffer: ArrayBuffer): Promise<IndexedReply> {
    return this.request<IndexedReply>(buffer, "rows");
  }

  /** A new buffer of `size` bytes made, and its memory touched, on the worker's thread (see fresh-buffer.ts). */
  freshBuffer(size: number): Promise<ArrayBuffer> {
    return this.send<ArrayBuffer>((id) => ({ id, mode: "buffer", size }), []);
  }

  private request<T>(buffer: ArrayBuffer, mode?: "rows"): Promise<T> {
    return this.send<T>((id) => (mode ? { id, data: buffer, mode } : { id, data: buffer }), [buffer]);
  }

  private send<T>(message: (id: number) => DecodeRequest, transfer: Transferable[]): Promise<T> {
    const id = ++this.lastId;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: PackedValue | IndexedReply | ArrayBuffer) => void, reject });
      try {
        this.port.postMessage(message(id), transfer);
      } catch (error) {
        this.pending.delete(id);
        reject(error instanceof Error ? error.message : String(error));
      }
    });
  }

  private answered(answer: DecodeAnswer): void {
    const entry = this.pending.get(answer.id);
    if (!entry) return; // unknown id: dropped
    this.pending.delete(answer.id);
    if ("error" in answer) entry.reject(answer.error);
    else entry.resolve(answer.data);
  }

  private rejectAll(text: string): void {
    const entries = [...this.pending.values()];
    this.pending.clear();
    for (const entry of entries) entry.reject(text);
  }
}
