// Messages between the page's ReplyDecoderClient and the ReplyDecoder worker.
import type { PackedValue } from "./reader";

export interface DecodeRequest {
  id: number;
  data: ArrayBuffer;
}

/** Either the decoded value, or the failure text that rejects the caller's promise. */
export type DecodeAnswer = { id: number; data: PackedValue } | { id: number; error: string };

/** The part of a Worker (or a MessagePort in tests) the client needs. */
export interface DecoderPort {
  postMessage(message: DecodeRequest, transfer: Transferable[]): void;
  addEventListener(type: "message", listener: (event: MessageEvent<DecodeAnswer>) => void): void;
  addEventListener(type: "error", listener: (event: Event) => void): void;
}
