// Expected results written per group of kinds; every test table must name each
// of the known SQL kinds exactly once, so none of them slips through untested.
import { databaseTypes, type DatabaseType } from "../kinds";
import { knownSqlKinds } from "../../kinds/tests/known-kinds";

export type ByKind<T> = [readonly DatabaseType[], T][];

export function expand<T>(table: ByKind<T>): [DatabaseType, T][] {
  const seen = new Map<DatabaseType, T>();
  for (const [kinds, expected] of table) {
    for (const kind of kinds) {
      if (seen.has(kind)) throw new Error(`${kind} is named twice`);
      seen.set(kind, expected);
    }
  }
  const missing = knownSqlKinds.filter((k) => !seen.has(k));
  if (missing.length > 0) throw new Error(`not named: ${missing.join(", ")}`);
  return databaseTypes.filter((k) => seen.has(k)).map((k) => [k, seen.get(k)!]);
}
