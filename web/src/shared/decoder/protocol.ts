// Messages between the page's ReplyDecoderClient and the ReplyDecoder worker.
import type { PackedValue } from "./reader";
import type { IndexedReply } from "./row-index";

export type DecodeRequest =
  | {
    id: number;
    data: ArrayBuffer;
    /** "rows": index a query reply instead of building its rows (see row-index.ts). */
    mode?: "rows";
  }
  /** A new buffer of `size` bytes for a large reply to be copied into (see fresh-buffer.ts). */
  | { id: number; mode: "buffer"; size: number };

/** Either the decoded value, or the failure text that rejects the caller's promise. */
export type DecodeAnswer = { id: number; data: PackedValue | IndexedReply | ArrayBuffer } | { id: number; error: string };

/** The part of a Worker (or a MessagePort in tests) the client needs. */
export interface DecoderPort {
  postMessage(message: DecodeRequest, transfer: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent<DecodeAnswer>) => void): void;
  addEventListener(type: "error", listener: (event: Event) => void): void;
}
