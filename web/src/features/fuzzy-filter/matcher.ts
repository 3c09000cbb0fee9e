// The fuzzy matcher behind every search field: an item matches when it holds
// the query's characters in order (case-insensitive), not necessarily
// adjacent. Better matches score higher: consecutive runs, matches at word
// starts and an early first match. The operations mirror the compiled
// matcher's (new, update items, clear items, search, free) so that it can
// take this one's place behind `loadFuzzySearch`.
export interface FuzzyMatcher {
  updateItems(texts: readonly string[]): void;
  clearItems(): void;
  /** Indices of the matching items, best score first (ties keep item order). */
  search(query: string): number[];
  free(): void;
}

export interface FuzzySearchModule {
  create(): FuzzyMatcher;
}

function isWordStart(text: string, i: number): boolean {
  if (i === 0) return true;
  const before = text.charAt(i - 1);
  return /[\s_\-./:()[\]]/.test(before) || (/[a-z]/.test(before) && /[A-Z]/.test(text.charAt(i)));
}

function isSubsequence(text: string, query: string, from: number): boolean {
  let at = from;
  for (const ch of query) {
    const found = text.indexOf(ch, at);
    if (found < 0) return false;
    at = found + 1;
  }
  return true;
}

/** The score of a left-to-right placement (greedy, preferring word starts), or null when the query is not a subsequence. */
export function fuzzyScore(text: string, query: string): number | null {
  const lowerText = text.toLowerCase();
  const lowerQuery = query.toLowerCase();
  if (lowerText.length !== text.length || lowerQuery.length !== query.length) return fuzzyScore(lowerText, lowerQuery);
  let score = 0;
  let at = 0;
  let previous = -2;
  for (let qi = 0; qi < lowerQuery.length; qi++) {
    const ch = lowerQuery.charAt(qi);
    let found = lowerText.indexOf(ch, at);
    if (found < 0) return null;
    if (found !== previous + 1 && !isWordStart(text, found)) {
      // A later word start is better, as long as the rest of the query still fits after it.
      const rest = lowerQuery.slice(qi + 1);
      for (let j = lowerText.indexOf(ch, found + 1); j >= 0; j = lowerText.indexOf(ch, j + 1)) {
        if (!isSubsequence(lowerText, rest, j + 1)) break;
        if (isWordStart(text, j)) { found = j; break; }
      }
    }
    if (found === previous + 1) score += 8;
    if (isWordStart(text, found)) score += 6;
    if (text.charAt(found) === query.charAt(qi)) score += 1;
    score -= Math.min(found - at, 10);
    previous = found;
    at = found + 1;
  }
  if (lowerText === lowerQuery) score += 50;
  else if (lowerText.startsWith(lowerQuery)) score += 20;
  return score;
}

export function createMatcher(): FuzzyMatcher {
  let items: readonly string[] = [];
  return {
    updateItems(texts) { items = [...texts]; },
    clearItems() { items = []; },
    search(query) {
      const scored: { index: number; score: number }[] = [];
      items.forEach((text, index) => {
        const score = fuzzyScore(text, query);
        if (score !== null) scored.push({ index, score });
      });
      scored.sort((a, b) => b.score - a.score || a.index - b.index);
      return scored.map((s) => s.index);
    },
    free() { items = []; },
  };
}

export const fuzzySearchModule: FuzzySearchModule = { create: createMatcher };
