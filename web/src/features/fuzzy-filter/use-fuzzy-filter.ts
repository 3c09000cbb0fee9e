// useFuzzyFilter(items, query, textOf): the items matching the query, best
// first. Until the matcher has loaded (it loads on the first non-empty
// query), and for an empty query, the items come back in their own order.
import { useEffect, useMemo, useRef, useState } from "react";
import { loadedFuzzySearch, loadFuzzySearch, whenFuzzySearchReady } from "./loader";
import type { FuzzyMatcher } from "./matcher";

export function useFuzzyFilter<T>(items: readonly T[] | undefined, query: string | null | undefined, textOf: (item: T) => string): readonly T[] {
  const [ready, setReady] = useState(() => loadedFuzzySearch() !== null);
  const matcher = useRef<FuzzyMatcher | null>(null);
  const wanted = Boolean(query);

  useEffect(() => {
    if (!wanted || ready) return;
    void loadFuzzySearch();
    return whenFuzzySearchReady(() => setReady(true));
  }, [wanted, ready]);

  useEffect(() => () => {
    matcher.current?.free();
    matcher.current = null;
  }, []);

  // The matcher is handed the texts only when the item list changes.
  const texts = useMemo(() => (items ?? []).map(textOf), [items]); // eslint-disable-line react-hooks/exhaustive-deps
  const held = useMemo(() => {
    const module = ready ? loadedFuzzySearch() : null;
    if (!module) return null;
    matcher.current ??= module.create();
    if (texts.length === 0) matcher.current.clearItems();
    else matcher.current.updateItems(texts);
    return matcher.current;
  }, [ready, texts]);

  return useMemo(() => {
    const list = items ?? [];
    if (!held || !query || list.length === 0) return list;
    const found = held.search(query);
    const shown: T[] = [];
    for (let k = 0; k < found.length; k++) {
      const item = list[found[k]!];
      if (item !== undefined) shown.push(item);
    }
    return shown;
  }, [held, items, query]);
}
