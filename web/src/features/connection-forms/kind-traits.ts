// What a connection form shows per kind beyond its General rows: one row per
// kind, so a new kind cannot reach the form without saying what it offers.
import type { Kind } from "./kinds";

export type Banner = "beta" | "dev" | null;

export interface KindTraits {
  /** The banner over the form; Turso's depends on its database type. */
  banner: Banner | "by-turso-type";
  /** The form has a Security tab (the read-only switch and the kind's TLS rows). */
  securityTab: boolean;
  /** The back end enforces read-only mode itself, so the form shows no caveat. */
  secureReadonly: boolean;
  /** The connection can run through an SSH tunnel (the Proxy tab). */
  sshProxy: boolean;
  /** The host field may be left empty (read only by kinds with a host row). */
  hostNullable: boolean;
  /**
   * The option that accepts any server certificate. SQL Server keeps its own
   * name for it; without the switch a server with a self-signed certificate
   * (the usual case for a fresh installation) could never be reached.
   */
  certTrustOption: "allow_invalid_certs" | "trust_server_certificate" | null;
  /** The example shown in the Initial SQL tab; none hides the tab. */
  initialExample: string | null;
}

const SQLITE_PRAGMAS = "PRAGMA foreign_keys = ON;\nPRAGMA journal_mode = WAL;";
const POSTGRES_SETTINGS = "SET client_encoding TO 'UTF8';\nSET statement_timeout TO '10s';";
const MYSQL_SETTINGS = "SET time_zone = '+02:00';";
const LIBSQL_PRAGMAS = "PRAGMA foreign_keys = ON;\nPRAGMA temp_store = MEMORY;";

const traits = (banner: KindTraits["banner"], secureReadonly: boolean, sshProxy: boolean, more: Partial<KindTraits> = {}): KindTraits =>
  ({ banner, securityTab: true, secureReadonly, sshProxy, hostNullable: true, certTrustOption: null, initialExample: null, ...more });

export const kindTraits: Readonly<Record<Kind, KindTraits>> = {
  SQLite: traits(null, true, false, { initialExample: SQLITE_PRAGMAS }),
  SQLCipher: traits(null, true, false, { initialExample: SQLITE_PRAGMAS }),
  PostgreSQL: traits(null, false, true, { initialExample: POSTGRES_SETTINGS }),
  PGlite: traits("dev", false, false, { initialExample: POSTGRES_SETTINGS }),
  CockroachDB: traits(null, false, true, { initialExample: POSTGRES_SETTINGS }),
  QuestDB: traits(null, false, true),
  MySQL: traits(null, false, true, { initialExample: MYSQL_SETTINGS }),
  MariaDB: traits(null, false, true, { initialExample: MYSQL_SETTINGS }),
  "Manticore Search": traits("dev", true, true, { initialExample: "SET wait_timeout = 28800;" }),
  MSSQL: traits(null, false, false, { certTrustOption: "trust_server_certificate", initialExample: "SET TIMEZONE 'Central Standard Time';" }),
  ClickHouse: traits(null, false, true, { hostNullable: false }),
  chDB: traits("dev", false, false, { initialExample: "SET max_execution_time = 10;" }),
  Databend: traits("beta", false, true, { hostNullable: false }),
  BigQuery: traits(null, false, false),
  Trino: traits("beta", false, true, { hostNullable: false, certTrustOption: "allow_invalid_certs" }),
  Presto: traits("dev", false, true, { hostNullable: false, certTrustOption: "allow_invalid_certs" }),
  Databricks: traits("beta", false, true, { hostNullable: false, certTrustOption: "allow_invalid_certs" }),
  DuckDB: traits(null, true, false, { initialExample: "INSTALL ulid FROM community;\nLOAD ulid;\n\nSET threads = 4;" }),
  Turso: traits("by-turso-type", false, false, { initialExample: LIBSQL_PRAGMAS }),
  Rqlite: traits(null, false, true, { certTrustOption: "allow_invalid_certs" }),
  Korvanta: traits("beta", true, true, { initialExample: LIBSQL_PRAGMAS }),
  "Cloudflare D1": traits(null, false, false),
  "Workers Analytics Engine": traits(null, false, false, { securityTab: false }),
  "R2 SQL": traits("dev", false, false, { securityTab: false }),
  "Cloudflare Workers KV": traits("dev", true, false),
  Redis: traits("dev", false, true),
  S3: traits("dev", true, false),
};
