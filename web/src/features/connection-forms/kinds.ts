// The 27 connection kinds as the forms know them: display names in the
// configuration's own order, the order of the "New Connection" menu, default
// ports and the per-kind flags the forms show.
export const KINDS = [
  "SQLite", "SQLCipher", "PostgreSQL", "PGlite", "CockroachDB", "QuestDB", "MySQL", "MariaDB", "Manticore Search", "MSSQL",
  "ClickHouse", "chDB", "Databend", "BigQuery", "Trino", "Presto", "Databricks", "DuckDB", "Turso", "Rqlite", "Korvanta",
  "Cloudflare D1", "Workers Analytics Engine", "R2 SQL", "Cloudflare Workers KV", "Redis", "S3",
] as const;

export type Kind = (typeof KINDS)[number];

export const NEW_MENU_ORDER: readonly Kind[] = [
  "BigQuery", "chDB", "ClickHouse", "Cloudflare D1", "Cloudflare Workers KV", "CockroachDB", "Databend", "Databricks", "DuckDB",
  "Korvanta", "Manticore Search", "MariaDB", "MSSQL", "MySQL", "PostgreSQL", "PGlite", "Presto", "QuestDB", "R2 SQL", "Redis",
  "Rqlite", "S3", "SQLCipher", "SQLite", "Trino", "Turso", "Workers Analytics Engine",
];

/** Old names the back end still reads. */
const ALIASES: Record<string, Kind> = { LibSQL: "Turso", FastSQLite: "Rqlite" };

export function kindOf(type: unknown): Kind | null {
  if (typeof type !== "string") return null;
  if ((KINDS as readonly string[]).includes(type)) return type as Kind;
  return ALIASES[type] ?? null;
}

/** The port a kind's server listens on unless told otherwise; HTTP kinds depend on the protocol. */
export function defaultPort(kind: Kind, https = false): number | null {
  switch (kind) {
    case "PostgreSQL": return 5432;
    case "CockroachDB": return 26257;
    case "QuestDB": return 8812;
    case "MySQL": case "MariaDB": return 3306;
    case "Manticore Search": return 9306;
    case "MSSQL": return 1433;
    case "ClickHouse": return https ? 8443 : 8123;
    case "Databend": return https ? 443 : 8000;
    case "Trino": case "Presto": return https ? 443 : 8080;
    case "Databricks": return https ? 443 : 80;
    case "Rqlite": return 4001;
    case "Korvanta": return 4567;
    case "Redis": return 6379;
    default: return null;
  }
}

export const SSH_DEFAULT_PORT = 22;

/** Kinds whose read-only mode the back end enforces itself, so the form shows no caveat. */
export const SECURE_READONLY: ReadonlySet<Kind> = new Set<Kind>([
  "SQLite", "SQLCipher", "DuckDB", "Manticore Search", "Korvanta", "Cloudflare Workers KV", "S3",
]);

export type Banner = "beta" | "dev" | null;

export function bannerOf(kind: Kind, tursoType?: string): Banner {
  switch (kind) {
    case "PGlite": case "Manticore Search": case "chDB": case "Presto": case "R2 SQL": case "Cloudflare Workers KV": case "Redis": case "S3":
      return "dev";
    case "Databend": case "Trino": case "Databricks": case "Korvanta":
      return "beta";
    case "Turso":
      return tursoType === "turso" ? "dev" : tursoType === "remote" ? "beta" : null;
    default:
      return null;
  }
}
