// Expected results written per group of kinds; every test table must name each
// of the 24 kinds exactly once, so a new kind cannot slip through untested.
import { databaseTypes, type DatabaseType } from "../kinds";

export type ByKind<T> = [readonly DatabaseType[], T][];

export function expand<T>(table: ByKind<T>): [DatabaseType, T][] {
  const seen = new Map<DatabaseType, T>();
  for (const [kinds, expected] of table) {
    for (const kind of kinds) {
      if (seen.has(kind)) throw new Error(`${kind} is named twice`);
      seen.set(kind, expected);
    }
  }
  const missing = databaseTypes.filter((k) => !seen.has(k));
  if (missing.length > 0) throw new Error(`not named: ${missing.join(", ")}`);
  return databaseTypes.map((k) => [k, seen.get(k)!]);
}
