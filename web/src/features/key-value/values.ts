// What the key-value commands answer, as the pages read it, and the text a
// value is shown (and downloaded) as.
import type { KvKey, KvNamespace } from "../database-session/commands";
import { keyValueTraitsOf } from "./kind-traits";
import type { KeyValueTraits } from "../kinds/rows/key-value-traits";

export type { KvCursor, KvKey, KvKeyPage, KvNamespace } from "../database-session/commands";

export interface RedisZsetEntry { key: string; score: string }
export interface RedisEntry { key: string; value: string }
export interface RedisStreamEntry { id: string; fields: RedisEntry[] }

export type RedisValue =
  | { type: "string" | "json"; value: string }
  | { type: "list" | "set"; value: string[] }
  | { type: "zset"; value: RedisZsetEntry[] }
  | { type: "hash"; value: RedisEntry[] }
  | { type: "stream"; value: RedisStreamEntry[] };

export type GenericValue =
  | { type: "string"; value: string }
  | { type: "bytes"; value: number[] }
  | { type: "redis"; value: RedisValue };

export interface CloudflareData { expiration: number | null; metadata: unknown }
export interface RedisData { type: string; memory_usage: number; ttl: number | null }
export interface S3Data {
  content_length: number | null;
  content_type: string | null;
  metadata: Record<string, string>;
  raw: Record<string, string | null>;
}

/** A key's value with its store's data, as `kv_get` answers it. */
export interface KvInput {
  value: GenericValue | null;
  cloudflare: CloudflareData | null;
  redis: RedisData | null;
  s3: S3Data | null;
}

/** The reference a key detail tab holds. */
export interface KeyRef { namespace: KvNamespace; key: KvKey }

export const namespaceLabel = (ns: Pick<KvNamespace, "id" | "title">): string => ns.title ?? ns.id;

/** The first namespace when none is chosen or the chosen one has gone. */
export function chooseNamespace(list: readonly KvNamespace[] | undefined, chosen: string | null): string | null {
  if (!list || list.length === 0) return null;
  return chosen !== null && list.some((n) => n.id === chosen) ? chosen : list[0]!.id;
}

export const sameKey = (a: KvKey, b: KvKey): boolean => a.type === b.type && a.value === b.value;

/** What one namespace is called on this kind of store (the console's picker shows it too). */
export function namespaceWord(kind: string): KeyValueTraits["namespaceWord"] {
  return keyValueTraitsOf(kind)?.namespaceWord ?? "Namespace";
}

/** The "Text" view: a string as it is, bytes as their size, a Redis value as indented JSON. */
export function valueText(value: GenericValue, size: (n: number) => string): string {
  switch (value.type) {
    case "string": return value.value;
    case "bytes": return size(value.value.length);
    case "redis": return JSON.stringify(value.value, null, 2);
  }
}

/** What a download writes: text, or the bytes themselves. */
export function valueContent(value: GenericValue): string | Uint8Array {
  switch (value.type) {
    case "string": return value.value;
    case "bytes": return Uint8Array.from(value.value);
    case "redis": return JSON.stringify(value.value, null, 2);
  }
}
