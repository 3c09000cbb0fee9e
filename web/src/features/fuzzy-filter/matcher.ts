// The fuzzy matcher behind every search field: the compiled FuzzySearch module
// (components/fuzzy-search, built to WebAssembly). An item matches when it
// holds the query's characters in order, not necessarily adjacent; matches
// come best first. Texts cross into the module's memory as UTF-8, all items in
// one buffer separated by 0 bytes, only when the item list changes.
export interface FuzzyMatcher {
  updateItems(texts: readonly string[]): void;
  clearItems(): void;
  /** Indices of the matching items, best score first (ties keep item order); a copy the caller owns. */
  search(query: string): Uint32Array;
  free(): void;
}

export interface FuzzySearchModule {
  create(): FuzzyMatcher;
}

interface Exports {
  memory: WebAssembly.Memory;
  fuzzysearch_new(): number;
  fuzzysearch_free(m: number): void;
  fuzzysearch_input(m: number, bytes: number): number;
  fuzzysearch_update_items(m: number, length: number, count: number): number;
  fuzzysearch_clear_items(m: number): void;
  fuzzysearch_search(m: number, queryLength: number): number;
  fuzzysearch_results(m: number): number;
}

const encoder = new TextEncoder();

/** Writes a text into the matcher's input buffer; answers the bytes written. */
function put(e: Exports, m: number, text: string): number {
  const room = text.length * 3;
  const at = e.fuzzysearch_input(m, room);
  if (at === 0) throw new Error("The fuzzy matcher is out of memory");
  return encoder.encodeInto(text, new Uint8Array(e.memory.buffer, at, room)).written;
}

/**
 * Writes the items into the input buffer, a 0 byte after each but the last
 * (a 0 inside an item is written as a space, so it cannot split the item).
 * ASCII is copied by hand; only items with other characters go through the encoder.
 */
function putItems(e: Exports, m: number, texts: readonly string[]): number {
  let room = texts.length;
  for (const t of texts) room += t.length * 3;
  const at = e.fuzzysearch_input(m, room);
  if (at === 0) throw new Error("The fuzzy matcher is out of memory");
  const bytes = new Uint8Array(e.memory.buffer, at, room);
  let w = 0;
  for (let i = 0; i < texts.length; i++) {
    if (i > 0) bytes[w++] = 0;
    const t = texts[i]!;
    const start = w;
    let j = 0;
    for (; j < t.length; j++) {
      const c = t.charCodeAt(j);
      if (c >= 0x80) break;
      bytes[w++] = c === 0 ? 0x20 : c;
    }
    if (j < t.length) {
      w = start + encoder.encodeInto(t.replaceAll("\0", " "), bytes.subarray(start)).written;
    }
  }
  return w;
}

export function fuzzySearchFromInstance(instance: WebAssembly.Instance): FuzzySearchModule {
  const e = instance.exports as unknown as Exports;
  return {
    create() {
      let m = e.fuzzysearch_new();
      let count = 0;
      return {
        updateItems(texts) {
          count = 0;
          if (texts.length === 0) { e.fuzzysearch_clear_items(m); return; }
          const length = putItems(e, m, texts);
          if (!e.fuzzysearch_update_items(m, length, texts.length)) throw new Error("The fuzzy matcher refused the items");
          count = texts.length;
        },
        clearItems() { count = 0; e.fuzzysearch_clear_items(m); },
        search(query) {
          if (count === 0) return new Uint32Array(0);
          const found = e.fuzzysearch_search(m, put(e, m, query));
          // One block copy out of the module's memory (which the next call may move or overwrite).
          return new Uint32Array(e.memory.buffer, e.fuzzysearch_results(m), found).slice();
        },
        free() {
          if (m !== 0) e.fuzzysearch_free(m);
          m = 0;
          count = 0;
        },
      };
    },
  };
}

export async function instantiateFuzzySearch(bytes: BufferSource): Promise<FuzzySearchModule> {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  return fuzzySearchFromInstance(instance);
}
