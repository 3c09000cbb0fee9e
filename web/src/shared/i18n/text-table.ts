// The shape of every text table: one entry a key, each in all five languages.
// Tables declare it with `satisfies TextTable`, so a missing language is a type error.
import type { Language } from "./language";

export type TextTable = Readonly<Record<string, Readonly<Record<Language, string>>>>;
