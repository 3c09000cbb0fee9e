// The one door to the back end. The shell injects `__VELMORINE_IPC__` before any
// page script runs; commands reject with the error's JSON value (normally its
// display text) and byte replies resolve to an ArrayBuffer. A rejected command
// reaches the injected invoke as a successful request marked as a rejection,
// so a failing command leaves no resource error in the page's console; the
// injected invoke throws its error value, which this layer passes on as is.

import { isStoreCommand, trackStore } from "./pending-stores";

export interface VelmorineIpc {
  invoke(cmd: string, args: object): Promise<unknown>;
  listen(event: string, cb: (payload: unknown) => void): () => void;
  emit(event: string, payload: unknown): void;
}

declare global {
  // eslint-disable-next-line no-var
  var __VELMORINE_IPC__: VelmorineIpc | undefined;
  // eslint-disable-next-line no-var
  var __CONNECTION: string | undefined;
  // eslint-disable-next-line no-var
  var __DEFAULT_TAB: string | undefined;
  // eslint-disable-next-line no-var
  var __VELMORINE_REPLY_DROPPED__: (() => void) | undefined;
  // eslint-disable-next-line no-var
  var __VELMORINE_REPLY_BUFFER__: ((size: number) => Promise<ArrayBuffer>) | undefined;
}

function bridge(): VelmorineIpc {
  const ipc = globalThis.__VELMORINE_IPC__;
  if (!ipc) throw new Error("The command bridge is not available");
  return ipc;
}

export function invoke<T = unknown>(cmd: string, args: object = {}): Promise<T> {
  try {
    const answer = bridge().invoke(cmd, args) as Promise<T>;
    // A window that closes waits for its stores' answers.
    return isStoreCommand(cmd) ? trackStore(answer) : answer;
  } catch (error) {
    return Promise.reject(errorText(error));
  }
}

export function listen<T = unknown>(event: string, cb: (payload: T) => void): () => void {
  return bridge().listen(event, cb as (payload: unknown) => void);
}

export function emit(event: string, payload: unknown = null): void {
  bridge().emit(event, payload);
}

/** The text to show for a failure: the back end's display text as is. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** Byte replies come as an ArrayBuffer; a view is narrowed to its own bytes. */
export function asArrayBuffer(reply: unknown): ArrayBuffer {
  if (reply instanceof ArrayBuffer) return reply;
  if (ArrayBuffer.isView(reply)) {
    const copy = new Uint8Array(reply.byteLength);
    copy.set(new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength));
    return copy.buffer;
  }
  throw "The back end sent no byte reply";
}

/**
 * Says the page has let go of a large byte reply (a result closed or
 * replaced). The desktop shell's module in the web process then has the
 * page's collector run soon: an idle page would otherwise keep the reply's
 * memory for minutes. Elsewhere nothing happens.
 */
export function replyDropped(): void {
  globalThis.__VELMORINE_REPLY_DROPPED__?.();
}
