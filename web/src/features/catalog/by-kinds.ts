// A per-kind table written by groups of kinds. Every SQL kind is named exactly
// once, those without the statement in a group of their own with null, so a
// kind added to the kind table stops the module from loading until it is placed.
import { databaseTypes, type DatabaseType } from "../kinds/kinds";

export function byKinds<T>(entries: [readonly DatabaseType[], T | null][]): Readonly<Record<DatabaseType, T | null>> {
  const out = new Map<DatabaseType, T | null>();
  for (const [kinds, value] of entries) {
    for (const kind of kinds) {
      if (out.has(kind)) throw new Error(`${kind} is named twice in a per-kind table`);
      out.set(kind, value);
    }
  }
  const missing = databaseTypes.filter((kind) => !out.has(kind));
  if (missing.length > 0) throw new Error(`a per-kind table does not name ${missing.join(", ")}`);
  return Object.fromEntries(out) as Record<DatabaseType, T | null>;
}
