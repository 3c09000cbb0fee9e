// The kinds the pinned test tables name one by one: every kind there was when
// they were written. A table of expected values must name each of these, so
// none of them slips through untested; a kind added after them is checked
// through its own module by by-kind.test.ts, and the pinned tables need not
// learn its name.
import type { ConnectionType, DatabaseType } from "../kinds";

export const knownSqlKinds = [
  "SQLite", "SQLCipher", "PostgreSQL", "PGlite", "CockroachDB", "QuestDB", "MySQL", "MariaDB", "Manticore Search",
  "MSSQL", "ClickHouse", "chDB", "Databend", "BigQuery", "Trino", "Presto", "Databricks", "DuckDB", "Turso",
  "Rqlite", "Korvanta", "Cloudflare D1", "Workers Analytics Engine", "R2 SQL",
] as const satisfies readonly DatabaseType[];

export const knownKinds = [...knownSqlKinds, "Cloudflare Workers KV", "Redis", "S3"] as const satisfies readonly ConnectionType[];

export type KnownSqlKind = (typeof knownSqlKinds)[number];
export type KnownKind = (typeof knownKinds)[number];
