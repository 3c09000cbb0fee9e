// The completion items and editor words of one connection, read once per
// connection key (the host's connection id, connect attempt and schema) and
// shared by every editor that asks with the same key. `refresh` reads again,
// for after a statement that may have changed the structure.
import { useCallback, useEffect, useState } from "react";
import type { CatalogSource } from "../catalog";
import { completionItems, type CompletionItem } from "./completion";
import { databaseFunctions, databaseKeywords } from "./editor-words";
import type { EditorLanguage } from "./language";

interface Entry { items: Promise<CompletionItem[]>; language: Promise<EditorLanguage> }
const cache = new Map<string, Entry>();

function load(source: CatalogSource): Entry {
  const settled = <T,>(p: Promise<T>, fallback: T) => p.catch(() => fallback);
  return {
    items: completionItems(source),
    language: Promise.all([settled(databaseKeywords(source), []), settled(databaseFunctions(source), [])])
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
