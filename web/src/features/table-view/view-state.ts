// The table view's rules that need no page: the sort cycle, the column choice,
// what stays consistent when the columns change, paging numbers, and the word
// under the caret of the WHERE input.
import { SortDirection, type Sort } from "../dialect";

/** Not the sorted column → ascending; ascending → descending; descending → no sort. */
export function nextSort(sort: Sort | null, name: string): Sort | null {
  if (!sort || sort.name !== name) return { name, type: SortDirection.Ascending };
  if (sort.type === SortDirection.Ascending) return { name, type: SortDirection.Descending };
  return null;
}

/** Clicking a column of the choice (null = all columns): the table's column order is kept; all chosen is "all" again. */
export function toggleColumn(choice: readonly string[] | null, all: readonly string[], name: string): string[] | null {
  let next: string[];
  if (choice === null) next = all.filter((c) => c !== name);
  else if (choice.includes(name)) next = choice.filter((c) => c !== name);
  else next = all.filter((c) => c === name || choice.includes(c));
  return next.length === all.length && all.every((c) => next.includes(c)) ? null : next;
}

/** A sort on a column that is unknown (or while the columns are) is dropped. */
export const consistentSort = (sort: Sort | null, columns: readonly string[] | undefined): Sort | null =>
  sort && columns?.includes(sort.name) ? sort : null;

/** A choice is dropped while the columns are unknown, when it names a missing column, or when it holds every column. */
export function consistentChoice(choice: readonly string[] | null, columns: readonly string[] | undefined): readonly string[] | null {
  if (choice === null || !columns) return null;
  if (choice.some((c) => !columns.includes(c))) return null;
  if (columns.every((c) => choice.includes(c))) return null;
  return choice;
}

export const lastPage = (count: number, limit: number): number => Math.max(Math.ceil(count / limit), 1);

/** The pager's typed page: a whole number clamped to 1 … 2^53 − 1, or 1. */
export function typedPage(text: string): number {
  const n = Number(text.trim());
  if (text.trim() === "" || !Number.isFinite(n)) return 1;
  return Math.min(Math.max(Math.floor(n), 1), Number.MAX_SAFE_INTEGER);
}

/** The range a typed page shows, or null while the text is not a whole number of at least 1. */
export function typedRange(text: string, limit: number): [number, number] | null {
  if (!/^\s*\d+\s*$/.test(text) || Number(text) < 1) return null;
  const page = typedPage(text);
  return [(page - 1) * limit + 1, page * limit];
}

export const PAGE_LIMITS = [10, 50, 100, 500, 1000, 5000, 10000] as const;

/** The word between single blanks that holds the caret (its start ≤ caret ≤ its end), or null when there is none or it is empty. */
export function wordAtCaret(text: string, caret: number): { start: number; end: number; word: string } | null {
  let start = 0;
  for (const part of text.split(" ")) {
    const end = start + part.length;
    if (start <= caret && caret <= end) return part === "" ? null : { start, end, word: part };
    start = end + 1;
  }
  return null;
}

/** Puts a suggestion in place of the word, with a blank after it unless the rest already starts with one; answers the text and the caret. */
export function insertSuggestion(text: string, word: { start: number; end: number }, value: string): { text: string; caret: number } {
  const rest = text.slice(word.end);
  const blank = rest.startsWith(" ") ? "" : " ";
  const out = text.slice(0, word.start) + value + blank + rest;
  return { text: out, caret: word.start + value.length + 1 };
}

export const WHERE_KEYWORDS = [
  "AND", "OR", "IN", "IS", "NULL", "LIKE", "NOT", "IS NULL", "IS NOT NULL", "NOT IN", "NOT LIKE", "NOT BETWEEN",
  "REGEXP", "ALL", "ANY", "BETWEEN", "CASE", "DISTINCT", "EXISTS",
] as const;
