// What the console's `kv_run_command` answers, and the text a card's copy
// and download buttons give for it.
import type { KvInput, KvKey } from "./values";

export type RedisResponse =
  | { type: "string"; value: string }
  | { type: "list"; value: string[] }
  | { type: "map"; value: { key: string; value: string }[] };

export type ConsoleOutput =
  | { type: "done" }
  | { type: "keys"; value: string[] }
  | { type: "get"; value: { key: KvKey; output: KvInput } }
  | { type: "redisresponse"; value: { response: RedisResponse; debug: string } };

/** Lines joined by line feeds; a map gives one "key<TAB>value" line per pair. */
export function responseText(response: RedisResponse): string {
  switch (response.type) {
    case "string": return response.value;
    case "list": return response.value.join("\n");
    case "map": return response.value.map((e) => `${e.key}\t${e.value}`).join("\n");
  }
}

export const keysText = (keys: readonly string[]): string => keys.join("\n");
