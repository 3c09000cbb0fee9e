// The colour of each kind's tile, one of the nine of the tiles' palette (the
// `.kind-icon.hue-N` rules: blue, cyan, green, yellow, orange, red, fuchsia,
// violet, slate). Each kind has its own entry, so a new kind picks its colour
// here (the type check asks for it) and no other kind's tile changes.
import type { ConnectionType } from "./kinds";

export type KindHue = 0 | 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8;

export const kindHues: Readonly<Record<ConnectionType, KindHue>> = {
  "SQLite": 0,
  "SQLCipher": 1,
  "PostgreSQL": 2,
  "PGlite": 3,
  "CockroachDB": 4,
  "QuestDB": 5,
  "MySQL": 6,
  "MariaDB": 7,
  "Manticore Search": 8,
  "MSSQL": 0,
  "ClickHouse": 1,
  "chDB": 2,
  "Databend": 3,
  "BigQuery": 4,
  "Trino": 5,
  "Presto": 6,
  "Databricks": 7,
  "DuckDB": 8,
  "Turso": 0,
  "Rqlite": 1,
  "Korvanta": 2,
  "Cloudflare D1": 3,
  "Workers Analytics Engine": 4,
  "R2 SQL": 5,
  "Cloudflare Workers KV": 6,
  "Redis": 7,
  "S3": 8,
};
