// The engine kinds as the pages know them. Each value is the kind's display
// name, which is also the `type` text of a stored connection configuration.

/** The 24 SQL kinds, in the order every per-kind table of this folder follows. */
export const DatabaseType = {
  Sqlite: "SQLite",
  SqlCipher: "SQLCipher",
  Postgres: "PostgreSQL",
  PGlite: "PGlite",
  CockroachDB: "CockroachDB",
  QuestDB: "QuestDB",
  MySql: "MySQL",
  MariaDB: "MariaDB",
  ManticoreSearch: "Manticore Search",
  MsSql: "MSSQL",
  ClickHouse: "ClickHouse",
  ChDb: "chDB",
  Databend: "Databend",
  BigQuery: "BigQuery",
  Trino: "Trino",
  Presto: "Presto",
  Databricks: "Databricks",
  Turso: "Turso",
  DuckDB: "DuckDB",
  Rqlite: "Rqlite",
  Korvanta: "Korvanta",
  CloudflareD1: "Cloudflare D1",
  WorkersAnalyticsEngine: "Workers Analytics Engine",
  R2Sql: "R2 SQL",
} as const;
export type DatabaseType = (typeof DatabaseType)[keyof typeof DatabaseType];

export const KeyValueType = {
  CloudflareWorkersKv: "Cloudflare Workers KV",
  Redis: "Redis",
  S3: "S3",
} as const;
export type KeyValueType = (typeof KeyValueType)[keyof typeof KeyValueType];

export type ConnectionType = DatabaseType | KeyValueType;

export const databaseTypes: readonly DatabaseType[] = Object.values(DatabaseType);

/** All 27 kinds in the order the new-connection menu offers them. */
export const allConnectionTypes: readonly ConnectionType[] = [
  "BigQuery", "chDB", "ClickHouse", "Cloudflare D1", "Cloudflare Workers KV", "CockroachDB", "Databend",
  "Databricks", "DuckDB", "Korvanta", "Manticore Search", "MariaDB", "MSSQL", "MySQL", "PostgreSQL", "PGlite",
  "Presto", "QuestDB", "R2 SQL", "Redis", "Rqlite", "S3", "SQLCipher", "SQLite", "Trino", "Turso",
  "Workers Analytics Engine",
];

export function isDatabaseType(value: unknown): value is DatabaseType {
  return typeof value === "string" && (databaseTypes as readonly string[]).includes(value);
}

// Kinds that share every row of a per-kind table. Cloudflare D1 and Manticore
// Search stand alone on purpose: they differ from their look-alikes somewhere.
export const sqliteFamily: readonly DatabaseType[] = ["SQLite", "SQLCipher", "Turso", "Rqlite", "Korvanta"];
export const postgresFamily: readonly DatabaseType[] = ["PostgreSQL", "PGlite", "CockroachDB"];
export const mysqlFamily: readonly DatabaseType[] = ["MySQL", "MariaDB"];
export const clickhouseFamily: readonly DatabaseType[] = ["ClickHouse", "chDB"];
export const prestoFamily: readonly DatabaseType[] = ["Presto", "Trino"];
