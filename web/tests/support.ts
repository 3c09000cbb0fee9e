// Test doubles: a recording command bridge and an in-memory local storage.
import { vi } from "vitest";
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
