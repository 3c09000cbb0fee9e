// A connection as one URL text and back. The page maps between the connection
// item and the URL option record; the back end turns the record into text.
// Not carried: SSH proxy, TLS modes and material, Redis TLS flags,
// allow_invalid_certs, initial SQL and the BigQuery key file.
import { createConnectionConfig, httpAuth, mssqlAuth, tursoDatabase, type ConnectionItem, type Options } from "../connection-forms/defaults";
import { kindOf, type Kind } from "../connection-forms/kinds";
import { unknownKind } from "../kinds/kinds";
import { withoutSecrets } from "../connection-forms/secrets";
import { t } from "../../shared/i18n/translation";
import { urlCommands, type UrlCommands, type UrlOption } from "./commands";

export { createConnectionConfig };

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const textOrNull = (v: unknown): string | null => (typeof v === "string" ? v : null);
const portOf = (v: unknown): number | null => (typeof v === "number" ? v : null);
const isSet = (v: unknown) => v !== null && v !== undefined;

/** The option record of an item; exported for tests. */
export function toUrlOption(item: Pick<ConnectionItem, "name" | "config">): UrlOption {
  const kind = kindOf(item.config.type);
  if (!kind) throw "Unsupported protocol";
  const o = (item.config.options ?? {}) as Options;
  const out: UrlOption = { scheme: "", host: null, username: "", password: null, port: null, path: "", query: { name: item.name } };
  const q = out.query;
  if (o.readonly === true) q.mode = "r";
  const server = (hostFallback: "null" | "empty") => {
    const host = o.host;
    out.host = hostFallback === "empty" ? (str(host) === "" ? "localhost" : str(host)) : (textOrNull(host) ?? "localhost");
    out.port = portOf(o.port);
  };
  const credentials = () => {
    out.username = str(o.user);
    out.password = textOrNull(o.password);
  };
  const auth = (o.auth ?? {}) as Options;
  const authOptions = (auth.options ?? {}) as Options;
  switch (kind) {
    case "SQLite": out.scheme = "sqlite"; out.path = str(o.path); break;
    case "SQLCipher": out.scheme = "sqlcipher"; out.path = str(o.path); q.key = str(o.key); break;
    case "DuckDB": out.scheme = "duckdb"; out.path = str(o.path); break;
    case "PGlite": out.scheme = "pglite"; out.path = str(o.path); break;
    case "chDB":
      out.scheme = "chdb"; out.path = str(o.path);
      if (str(o.database) !== "") q.database = str(o.database);
      break;
    case "Rqlite":
      out.scheme = "rqlite"; server("null");
      if (isSet(o.user)) out.username = str(o.user);
      if (isSet(o.password)) out.password = str(o.password);
      q.protocol = o.https === true ? "https" : "http";
      break;
    case "Korvanta": out.scheme = "korvanta"; server("null"); out.password = str(o.password); out.path = str(o.path); break;
    case "Cloudflare D1":
      out.scheme = "d1"; out.path = str(o.database_id); q.account = str(o.account_id); q.token = str(o.api_token);
      if (isSet(o.api_origin)) q.origin = str(o.api_origin);
      break;
    case "Turso": {
      out.scheme = "turso";
      const db = (o.database ?? {}) as Options;
      const dbo = (db.options ?? {}) as Options;
      const type = str(db.type);
      q.type = type;
      if (type === "libsql" || type === "turso") out.path = str(dbo.path);
      if (type === "turso" && dbo.encryption) {
        const e = dbo.encryption as Options;
        q.cipher = str(e.cipher);
        q.key = str(e.key);
      }
      if (type === "remote") { q.url = str(dbo.url); q.token = str(dbo.token); }
      break;
    }
    case "PostgreSQL": case "CockroachDB":
      out.scheme = kind === "PostgreSQL" ? "postgresql" : "cockroach"; server("null"); credentials(); out.path = str(o.database);
      break;
    case "QuestDB": out.scheme = "questdb"; server("null"); credentials(); break;
    case "MySQL": case "MariaDB":
      out.scheme = kind.toLowerCase(); server("null"); credentials();
      if (isSet(o.database)) out.path = str(o.database);
      break;
    case "Manticore Search": out.scheme = "manticoresearch"; server("null"); break;
    case "MSSQL":
      out.scheme = "sqlserver"; server("null"); out.path = str(o.database); q.auth = str(auth.type);
      if (auth.type === "sqlserver") { out.username = str(authOptions.user); out.password = textOrNull(authOptions.password); }
      break;
    case "ClickHouse": case "Databend":
      out.scheme = kind.toLowerCase(); server("empty"); credentials(); out.path = str(o.database); q.protocol = str(o.protocol);
      break;
    case "Trino": case "Presto":
      out.scheme = kind.toLowerCase(); server("empty"); out.username = str(o.user);
      q.auth = str(auth.type);
      if (auth.type === "password") out.password = textOrNull(authOptions.password);
      if (auth.type === "jwt") q.token = str(authOptions.token);
      q.protocol = str(o.protocol); q.catalog = str(o.catalog); q.schema = str(o.schema);
      break;
    case "Databricks":
      out.scheme = "databricks"; server("empty"); out.path = str(o.http_path);
      q.protocol = str(o.protocol); q.token = str(authOptions.token);
      if (isSet(o.catalog)) q.catalog = str(o.catalog);
      if (isSet(o.schema)) q.schema = str(o.schema);
      break;
    case "BigQuery":
      out.scheme = "bigquery";
      if (isSet(o.project_id)) q.project_id = str(o.project_id);
      if (isSet(o.dataset)) q.dataset = str(o.dataset);
      break;
    case "Workers Analytics Engine": out.scheme = "workers-analytics-engine"; q.account = str(o.account_id); q.token = str(o.api_token); break;
    case "R2 SQL": out.scheme = "r2sql"; out.path = str(o.bucket_name); q.account = str(o.account_id); q.token = str(o.api_token); break;
    case "Cloudflare Workers KV":
      out.scheme = "workers-kv"; out.path = str(o.default_namespace); q.account = str(o.account_id); q.token = str(o.api_token);
      break;
    case "Redis":
      out.scheme = "redis"; server("null");
      if (isSet(o.username)) out.username = str(o.username);
      if (isSet(o.password)) out.password = str(o.password);
      break;
    case "S3":
      out.scheme = "s3"; out.path = str(o.default_bucket);
      q.access_key = str(o.access_key); q.secret_key = str(o.secret_key); q.endpoint = str(o.endpoint); q.region = str(o.region);
      if (o.list_all_buckets === true) q.list_all_buckets = "enabled";
      break;    default: return unknownKind(kind);
  }
  return out;
}

/** Query keys that carry a secret; left out of a URL copied without secrets. */
const SECRET_QUERY_KEYS = ["key", "token", "secret_key"];

/**
 * The connection's URL text. Passwords, tokens and keys are left out unless
 * `includeSecrets` is set: a URL on the clipboard travels further than intended.
 */
export async function toConnectionURL(
  item: Pick<ConnectionItem, "name" | "config">,
  { includeSecrets = false, commands = urlCommands }: { includeSecrets?: boolean; commands?: UrlCommands } = {},
): Promise<string> {
  const option = toUrlOption(includeSecrets ? item : { name: item.name, config: withoutSecrets(item.config) });
  if (!includeSecrets) {
    if (option.password === "") option.password = null;
    for (const k of SECRET_QUERY_KEYS) if (option.query[k] === "") delete option.query[k];
  }
  return commands.encode(option);
}

/** The kind of each URL scheme; exported for tests. */
export const SCHEMES: Readonly<Record<string, Kind>> = {
  sqlite: "SQLite", sqlcipher: "SQLCipher", duckdb: "DuckDB", chdb: "chDB", pglite: "PGlite", rqlite: "Rqlite", korvanta: "Korvanta",
  d1: "Cloudflare D1", "workers-analytics-engine": "Workers Analytics Engine", r2sql: "R2 SQL", libsql: "Turso", turso: "Turso",
  postgres: "PostgreSQL", postgresql: "PostgreSQL", cockroach: "CockroachDB", cockroachdb: "CockroachDB", questdb: "QuestDB",
  mysql: "MySQL", mariadb: "MariaDB", manticore: "Manticore Search", manticoresearch: "Manticore Search",
  mssql: "MSSQL", sqlserver: "MSSQL", microsoftsqlserver: "MSSQL", clickhouse: "ClickHouse", databend: "Databend",
  trino: "Trino", presto: "Presto", databricks: "Databricks", bigquery: "BigQuery", "workers-kv": "Cloudflare Workers KV",
  redis: "Redis", rediss: "Redis", s3: "S3",
};

/** A new item from an option record; exported for tests. */
export function fromUrlOption(u: UrlOption): ConnectionItem {
  const kind = SCHEMES[u.scheme];
  if (!kind) throw t("unsupportedProtocol");
  const item = createConnectionConfig(kind);
  const q = u.query ?? {};
  if (q.name !== undefined) item.name = q.name;
  const o = item.config.options;
  if (q.mode === "r") o.readonly = true;
  const path1 = u.path.slice(1);
  const pw = u.password ?? "";
  const protocol = q.protocol === "http" || q.protocol === "https" ? q.protocol : "http";
  const hostPort = () => { o.host = u.host; o.port = u.port; };
  switch (kind) {
    case "SQLite": case "DuckDB": case "PGlite": o.path = u.path; break;
    case "SQLCipher": o.path = u.path; o.key = q.key ?? ""; break;
    case "chDB": o.path = u.path; o.database = q.database ?? ""; break;
    case "Rqlite":
      hostPort(); o.user = u.username === "" ? null : u.username; o.password = u.password; o.https = q.protocol === "https";
      break;
    case "Korvanta": hostPort(); o.path = u.path; o.password = pw; break;
    case "Cloudflare D1":
      o.database_id = path1; o.account_id = q.account ?? ""; o.api_token = q.token ?? ""; o.api_origin = q.origin ?? null;
      break;
    case "Workers Analytics Engine": o.account_id = q.account ?? ""; o.api_token = q.token ?? ""; break;
    case "R2 SQL": o.account_id = q.account ?? ""; o.api_token = q.token ?? ""; o.bucket_name = path1; break;
    case "Turso": {
      const type = q.type;
      if (type === "local" || type === "libsql") o.database = { type: "libsql", options: { path: u.path } };
      else if (type === "turso") {
        const cipher = q.cipher ?? "";
        const key = q.key ?? "";
        o.database = { type: "turso", options: { path: u.path, encryption: cipher !== "" || key !== "" ? { cipher, key } : null } };
      } else if (type === "remote") o.database = { type: "remote", options: { url: q.url ?? "", token: q.token ?? "" } };
      else o.database = tursoDatabase("remote");
      break;
    }
    case "PostgreSQL": case "CockroachDB": hostPort(); o.user = u.username; o.password = pw; o.database = path1; break;
    case "QuestDB": hostPort(); o.user = u.username; o.password = pw; break;
    case "MySQL": case "MariaDB":
      hostPort(); o.user = u.username; o.password = u.password; o.database = path1 === "" ? null : path1;
      break;
    case "Manticore Search": hostPort(); break;
    case "MSSQL":
      hostPort(); o.database = path1;
      if (q.auth === "sqlserver") o.auth = { type: "sqlserver", options: { user: u.username, password: pw } };
      else if (q.auth === "integrated") o.auth = mssqlAuth("integrated");
      break;
    case "ClickHouse": case "Databend":
      o.host = u.host ?? ""; o.port = u.port; o.user = u.username; o.password = pw; o.database = path1; o.protocol = protocol;
      break;
    case "Trino": case "Presto":
      o.host = u.host ?? ""; o.port = u.port; o.user = u.username;
      if (q.auth === "password") o.auth = { type: "password", options: { password: pw } };
      else if (q.auth === "jwt") o.auth = { type: "jwt", options: { token: q.token ?? "" } };
      else o.auth = pw !== "" ? { type: "password", options: { password: pw } } : httpAuth("none");
      o.catalog = q.catalog ?? ""; o.schema = q.schema ?? ""; o.protocol = protocol;
      break;
    case "Databricks":
      o.host = u.host ?? ""; o.port = u.port; o.http_path = u.path; o.auth = { type: "token", options: { token: q.token ?? "" } };
      o.catalog = q.catalog ?? null; o.schema = q.schema ?? null; o.protocol = protocol;
      break;
    case "BigQuery": o.project_id = q.project_id ?? null; o.dataset = q.dataset ?? null; break;
    case "Cloudflare Workers KV": o.account_id = q.account ?? ""; o.api_token = q.token ?? ""; o.default_namespace = path1; break;
    case "Redis": hostPort(); o.username = u.username === "" ? null : u.username; o.password = u.password; break;
    case "S3":
      o.access_key = q.access_key ?? ""; o.secret_key = q.secret_key ?? ""; o.endpoint = q.endpoint ?? ""; o.region = q.region ?? "";
      o.list_all_buckets = q.list_all_buckets === "enabled"; o.default_bucket = path1;
      break;    default: return unknownKind(kind);
  }
  return item;
}

/** A new, unsaved connection from URL text; rejects with the parser's text or "Unsupported protocol". */
export async function parseConnectionURL(text: string, commands: UrlCommands = urlCommands): Promise<ConnectionItem> {
  return fromUrlOption(await commands.decode(text));
}
