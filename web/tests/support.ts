// Test doubles: a recording command bridge, an in-memory local storage and a same-thread reply decoder.
import { vi } from "vitest";
import { ReplyDecoderClient } from "../src/shared/decoder/client";
import { handleRequest } from "../src/shared/decoder/handle-request";
import { installReplyDecoder } from "../src/shared/decoder/instance";
import type { DecodeAnswer, DecodeRequest, DecoderPort } from "../src/shared/decoder/protocol";
import type { VelmorineIpc } from "../src/shared/ipc";

export interface Call { cmd: string; args: object }

export function installBridge(handler: (cmd: string, args: Record<string, unknown>) => unknown) {
  const calls: Call[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const ipc: VelmorineIpc = {
    invoke: vi.fn(async (cmd: string, args: object) => {
      calls.push({ cmd, args });
      return handler(cmd, args as Record<string, unknown>);
    }),
    listen(event, cb) {
      const set = listeners.get(event) ?? new Set();
      set.add(cb);
      listeners.set(event, set);
      return () => set.delete(cb);
    },
    emit(event, payload) {
      for (const cb of listeners.get(event) ?? []) cb(payload);
    },
  };
  globalThis.__VELMORINE_IPC__ = ipc;
  return { calls, ipc };
}

export function installLocalStorage(initial: Record<string, string> = {}): Map<string, string> {
  const map = new Map(Object.entries(initial));
  const storage = {
    getItem: (k: string) => (map.has(k) ? map.get(k)! : null),
    setItem: (k: string, v: string) => void map.set(k, String(v)),
    removeItem: (k: string) => void map.delete(k),
    clear: () => map.clear(),
    key: (i: number) => [...map.keys()][i] ?? null,
    get length() { return map.size; },
  };
  Object.defineProperty(globalThis, "localStorage", { value: storage, configurable: true, writable: true });
  return map;
}

/** A decoder that answers in the same thread, counting what it was asked. */
export function inlineDecoder() {
  let onMessage: ((e: MessageEvent<DecodeAnswer>) => void) | undefined;
  const requests: DecodeRequest[] = [];
  const port: DecoderPort = {
    postMessage(message) {
      requests.push(message);
      queueMicrotask(() => onMessage?.({ data: handleRequest(message).answer } as MessageEvent<DecodeAnswer>));
    },
    addEventListener(type: string, listener: (e: never) => void) {
      if (type === "message") onMessage = listener as (e: MessageEvent<DecodeAnswer>) => void;
    },
  };
  installReplyDecoder(new ReplyDecoderClient(port));
  return requests;
}
