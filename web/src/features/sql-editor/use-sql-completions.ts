// The completion items and editor words of one connection, read once per
// connection key (the host's connection id, connect attempt and schema) and
// shared by every editor that asks with the same key. `refresh` reads again,
// for after a statement that may have changed the structure. The keyword and
// function lists are read once for both the items and the tokenizer: a
// PostgreSQL catalog alone lists thousands of functions.
import { useCallback, useEffect, useState } from "react";
import type { CatalogSource } from "../catalog";
import { itemsOf, readCompletionSources, type CompletionItem } from "./completion";
import type { EditorLanguage } from "./language";

interface Entry { items: Promise<CompletionItem[]>; language: Promise<EditorLanguage> }
const cache = new Map<string, Entry>();

function load(source: CatalogSource): Entry {
  const settled = <T,>(p: Promise<T>, fallback: T) => p.catch(() => fallback);
  const reads = readCompletionSources(source);
  return {
    items: itemsOf(reads),
    language: Promise.all([settled(reads.keywords, []), settled(reads.functions, [])])
      .then(([keywords, functions]) => ({ databaseType: source.type, keywords, functions })),
  };
}

export function useSqlCompletions(source: CatalogSource | null, key: string | null): {
  completions: CompletionItem[] | null; language: EditorLanguage | null; refresh: () => void;
} {
  const [completions, setCompletions] = useState<CompletionItem[] | null>(null);
  const [language, setLanguage] = useState<EditorLanguage | null>(null);
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    if (source === null || key === null) return;
    const cacheKey = `${source.type}\u0000${key}`;
    let entry = cache.get(cacheKey);
    if (entry === undefined) { entry = load(source); cache.set(cacheKey, entry); }
    let live = true;
    // A failed read keeps what the editor had.
    entry.items.then((items) => { if (live) setCompletions(items); }, () => cache.delete(cacheKey));
    void entry.language.then((l) => { if (live) setLanguage(l); });
    return () => { live = false; };
  }, [source, key, generation]);
  const refresh = useCallback(() => {
    if (source !== null && key !== null) cache.delete(`${source.type}\u0000${key}`);
    setGeneration((g) => g + 1);
  }, [source, key]);
  return { completions, language, refresh };
}
