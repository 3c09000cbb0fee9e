// A per-kind table written by groups of kinds; kinds left out have no entry.
import type { DatabaseType } from "../dialect/kinds";

export function byKinds<T>(entries: [readonly DatabaseType[], T][]): Partial<Record<DatabaseType, T>> {
  const out: Partial<Record<DatabaseType, T>> = {};
  for (const [kinds, value] of entries) for (const kind of kinds) out[kind] = value;
  return out;
}

export const SQLITE_KINDS = ["SQLite", "SQLCipher", "Turso", "Rqlite", "Korvanta"] as const;
export const PG_KINDS = ["PostgreSQL", "PGlite", "CockroachDB"] as const;
export const MYSQL_KINDS = ["MySQL", "MariaDB"] as const;
