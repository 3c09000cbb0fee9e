// The connection kinds: the table generated from the back end's, the lists and
// lookups derived from it, and the named groups of kinds.
export * from "./kinds";
export * from "./families";
export { kindRows } from "./kind-table";
