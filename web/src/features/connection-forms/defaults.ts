// The options of a new connection of each kind, and the records that replace
// a sub-record when the user switches its kind (SSH auth, Turso database,
// MSSQL and Trino/Presto auth). Keys are those the back end reads.
import type { Kind } from "./kinds";

export type Options = Record<string, unknown>;
export interface ConnectionConfig { type: string; options: Options }
export interface ConnectionItem { cid: string; name: string; config: ConnectionConfig }

const material = () => ({ cert: null, key: null, ca: null });
const pgTls = () => ({ mode: "Preferred", config: material() });
const myTls = () => ({ mode: "Disabled", config: material() });

export function defaultOptions(kind: Kind): Options {
  switch (kind) {
    case "SQLite": case "DuckDB": case "PGlite":
      return { path: "", readonly: false, initial: null };
    case "SQLCipher":
      return { path: "", readonly: false, key: "", initial: null };
    case "PostgreSQL": case "CockroachDB":
      return { host: null, port: null, user: "", password: "", database: "", readonly: false, initial: null, tls: pgTls(), proxy: null };
    case "QuestDB":
      return { protocol: "pgwire", host: null, port: null, user: "", password: "", readonly: false, tls: pgTls(), proxy: null };
    case "MySQL": case "MariaDB":
      return { host: null, port: null, user: "", password: null, database: null, readonly: false, initial: null, tls: myTls(), proxy: null };
    case "Manticore Search":
      return { host: null, port: null, readonly: false, initial: null, tls: myTls(), proxy: null };
    case "MSSQL":
      return { host: null, port: null, auth: mssqlAuth("sqlserver"), database: "", readonly: false, initial: null };
    case "ClickHouse": case "Databend":
      return { protocol: "http", host: "", port: null, user: "", password: "", database: "", readonly: false, proxy: null };
    case "chDB":
      return { path: "", database: "", readonly: false, initial: null };
    case "Trino": case "Presto":
      return { protocol: "http", host: "", port: null, user: "", auth: httpAuth("none"), catalog: "", schema: "", allow_invalid_certs: false, readonly: false, proxy: null };
    case "Databricks":
      return { protocol: "https", host: "", port: null, http_path: "", auth: { type: "token", options: { token: "" } }, catalog: null, schema: null, allow_invalid_certs: false, readonly: false, proxy: null };
    case "BigQuery":
      return { project_id: null, dataset: null, auth: { type: "jsonkey", options: { content: null } }, readonly: false };
    case "Turso":
      return { database: tursoDatabase("remote"), readonly: false, initial: null };
    case "Rqlite":
      return { https: false, host: null, port: null, user: null, password: null, allow_invalid_certs: false, readonly: false, proxy: null };
    case "Korvanta":
      return { host: null, port: null, path: "", password: "", readonly: false, initial: null, proxy: null };
    case "Cloudflare D1":
      return { account_id: "", database_id: "", api_token: "", api_origin: null, readonly: false };
    case "Workers Analytics Engine":
      return { account_id: "", api_token: "", readonly: false };
    case "R2 SQL":
      return { account_id: "", bucket_name: "", api_token: "", readonly: false };
    case "Cloudflare Workers KV":
      return { account_id: "", api_token: "", default_namespace: "", readonly: false };
    case "Redis":
      return { host: null, port: null, username: null, password: null, readonly: false, tls: { enabled: false, insecure: false, config: material() }, proxy: null };
    case "S3":
      return { access_key: "", secret_key: "", endpoint: "", region: "", default_bucket: "", list_all_buckets: false, readonly: false };
  }
}

/** A new, unsaved connection: empty cid, named after its kind. */
export function createConnectionConfig(kind: Kind): ConnectionItem {
  return { cid: "", name: `New ${kind}`, config: { type: kind, options: defaultOptions(kind) } };
}

export type SshAuthType = "key" | "password" | "agent";

export function sshAuth(type: SshAuthType): Options {
  if (type === "password") return { type, options: { password: "" } };
  if (type === "agent") return { type, options: { agent_endpoint: null } };
  return { type, options: { key: "", password: null } };
}

export function sshProxy(): Options {
  return { type: "ssh", options: { host: "", port: null, user: "", auth: sshAuth("key") } };
}

export type TursoType = "libsql" | "turso" | "remote";

export function tursoDatabase(type: TursoType): Options {
  if (type === "libsql") return { type, options: { path: "" } };
  if (type === "turso") return { type, options: { path: "", encryption: null } };
  return { type, options: { url: "", token: "" } };
}

export function mssqlAuth(type: "sqlserver" | "integrated"): Options {
  return type === "sqlserver" ? { type, options: { user: "", password: "" } } : { type };
}

export function httpAuth(type: "none" | "password" | "jwt"): Options {
  if (type === "password") return { type, options: { password: "" } };
  if (type === "jwt") return { type, options: { token: "" } };
  return { type };
}

export const TURSO_CIPHERS = ["aes-128-gcm", "aes-256-gcm", "aegis-256", "aegis-128l", "aegis-128x2", "aegis-128x4", "aegis-256x2", "aegis-256x4"] as const;
