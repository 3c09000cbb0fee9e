// The worker's work for one request, kept apart from the worker global so that
// module tests can run it over a MessageChannel.
import type { DecodeAnswer, DecodeRequest } from "./protocol";
import { PackedReader } from "./reader";
import { freshBuffer } from "./fresh-buffer";
import { indexQueryReply } from "./row-index";

export function handleRequest(request: DecodeRequest): { answer: DecodeAnswer; transfer: ArrayBuffer[] } {
  const { id } = request;
  try {
    if (request.mode === "buffer") {
      const buffer = freshBuffer(request.size);
      return { answer: { id, data: buffer }, transfer: [buffer] };
    }
    const { data } = request;
    if (!(data instanceof ArrayBuffer)) throw new TypeError("decode request carries no byte buffer");
    if (request.mode === "rows") {
      const indexed = indexQueryReply(data);
      return { answer: { id, data: indexed }, transfer: [indexed.buffer, ...[indexed.rowStarts, indexed.marks, indexed.markStarts].map((a) => a.buffer as ArrayBuffer)] };
    }
    const reader = new PackedReader(data);
    const value = reader.value();
    return { answer: { id, data: value }, transfer: reader.ownedBuffers };
  } catch (error) {
    // Answering the failure (instead of staying silent) lets the caller's promise
    // reject; other requests are unaffected.
    const text = error instanceof Error ? error.message : String(error);
    return { answer: { id, error: text }, transfer: [] };
  }
}
