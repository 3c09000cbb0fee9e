// The fuzzy filter every search field uses.
export { useFuzzyFilter } from "./use-fuzzy-filter";
export { loadFuzzySearch } from "./loader";
export type { FuzzyMatcher, FuzzySearchModule } from "./matcher";
