// The page's one decoder client, created when the shared text module loads and
// kept for the page's life with its worker.
import { ReplyDecoderClient } from "./client";
import type { DecoderPort } from "./protocol";

let current: ReplyDecoderClient | undefined;

function startWorker(): DecoderPort {
  return new Worker(new URL("./worker.ts", import.meta.url), { type: "module", name: "ReplyDecoder" }) as unknown as DecoderPort;
}

export function replyDecoder(): ReplyDecoderClient {
  current ??= new ReplyDecoderClient(startWorker());
  return current;
}

// The desktop shell's module in the web process asks here for the buffer a
// large reply is copied into (see fresh-buffer.ts).
globalThis.__VELMORINE_REPLY_BUFFER__ = (size) => replyDecoder().freshBuffer(size);

/** Tests put a client over their own port here before any command runs. */
export function installReplyDecoder(client: ReplyDecoderClient): void {
  current = client;
}
