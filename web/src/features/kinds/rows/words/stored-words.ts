// The stored word lists each kind's editor starts from, and the rows its kind
// modules build them with.
import type { WordListName } from "./index";

/**
 * The stored lists each kind's editor starts from. Kinds whose words come (partly)
 * from statements run on the connection name only their stored part here; the
 * editor's language support adds the rest.
 */
export interface StoredWords { keywords: readonly WordListName[]; functions: readonly WordListName[]; types: readonly WordListName[] }

export const words = (keywords: WordListName[], functions: WordListName[] = [], types: WordListName[] = []): StoredWords => ({ keywords, functions, types });
export const sqlite = words(["common-keywords", "sqlite-keywords"], [], ["sqlite-types"]);
export const postgres = words(["common-keywords", "postgres-keywords"], [], ["postgres-types"]);

