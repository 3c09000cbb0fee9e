// Per-connection values kept by the back end (panel states, limits, rules): every
// database feature reads and writes through these, as JSON text checked by a schema.
import { invoke } from "./ipc";
import type { Schema } from "./schema";

/** Reads a per-connection value; every failure on the way (rejection, null, bad JSON, wrong shape) gives null. */
export async function getStorage<T>(cid: string, key: string, schema: Schema<T>): Promise<T | null> {
  try {
    const text = await invoke<unknown>("get_storage", { cid, key });
    if (typeof text !== "string") return null;
    const value: unknown = JSON.parse(text);
    return schema(value) ? value : null;
  } catch {
    return null;
  }
}

/**
 * Writes a per-connection value as JSON. When a default is given and the value is
 * that default (strict equality), the row is deleted instead, so reading it back
 * yields null and the caller's default.
 */
export function setStorage<T>(cid: string, key: string, value: T, ...defaultValue: [T?]): Promise<void> {
  const sameAsDefault = defaultValue.length > 0 && value === defaultValue[0];
  const call = sameAsDefault
    ? invoke("delete_storage", { cid, key })
    : invoke("set_storage", { cid, key, value: JSON.stringify(value) });
  return call.then(() => undefined);
}

export const deleteStorage = (cid: string, key: string) => invoke<null>("delete_storage", { cid, key });
