// Completion items of the open connection, in the order the list shows them
// when the typed word ranks them alike: structure first, then the words.
import type { CatalogSource } from "../catalog";
import { databaseDataTypes, databaseFunctions, databaseKeywords, databaseStruct, type DatabaseStruct } from "./editor-words";

export const CompletionKind = { Struct: "Struct", Field: "Field", Keyword: "Keyword", Function: "Function", Value: "Value", Index: "Index" } as const;
export type CompletionKind = (typeof CompletionKind)[keyof typeof CompletionKind];

export interface CompletionItem { label: string; detail: string; kind: CompletionKind }

export interface CompletionSources {
  struct: DatabaseStruct | null;
  keywords: readonly string[] | null;
  functions: readonly string[] | null;
  dataTypes: readonly string[] | null;
}

/** The items of each list that is there, in the fixed order of kinds; a missing list adds nothing. */
export function buildCompletionItems(s: CompletionSources): CompletionItem[] {
  const items: CompletionItem[] = [];
  const add = (names: readonly string[] | undefined | null, detail: string, kind: CompletionKind) => {
    if (names) for (const label of names) items.push({ label, detail, kind });
  };
  add(s.struct?.schemas, "Schema", CompletionKind.Struct);
  add(s.struct?.tables, "Table", CompletionKind.Field);
  add(s.struct?.views, "View", CompletionKind.Field);
  add(s.struct?.indexs, "Index", CompletionKind.Index);
  add(s.struct?.columns, "Column", CompletionKind.Field);
  add(s.keywords, "Keyword", CompletionKind.Keyword);
  add(s.functions, "Function", CompletionKind.Function);
  add(s.dataTypes, "Data Type", CompletionKind.Value);
  return items;
}

const settled = async <T>(p: Promise<T>): Promise<T | null> => {
  try { return await p; } catch { return null; }
};

/** The four lists of a connection, each being read (a failed one is left out of the items). */
export interface CompletionReads {
  struct: Promise<DatabaseStruct>;
  keywords: Promise<string[]>;
  functions: Promise<string[]>;
  dataTypes: Promise<string[]>;
}

/** Starts reading the four lists at once. */
export function readCompletionSources(c: CatalogSource): CompletionReads {
  return { struct: databaseStruct(c), keywords: databaseKeywords(c), functions: databaseFunctions(c), dataTypes: databaseDataTypes(c) };
}

/**
 * The items of the four lists being read; a failed one leaves its part out
 * rather than failing the list, so a server that refuses one catalog view
 * still completes the rest.
 */
export async function itemsOf(reads: CompletionReads): Promise<CompletionItem[]> {
  const [struct, keywords, functions, dataTypes] = await Promise.all([
    settled(reads.struct), settled(reads.keywords), settled(reads.functions), settled(reads.dataTypes),
  ]);
  return buildCompletionItems({ struct, keywords, functions, dataTypes });
}

/** The four sources fetched at once, as items. */
export function completionItems(c: CatalogSource): Promise<CompletionItem[]> {
  return itemsOf(readCompletionSources(c));
}
