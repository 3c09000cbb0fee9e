// The option records of connections, and the pieces of a new connection's
// options that several kinds share: the records that replace a sub-record when
// the user switches its kind (SSH auth, Turso database, MSSQL and Trino/Presto
// auth) and empty TLS settings. Keys are those the back end reads.
export type Options = Record<string, unknown>;
export interface ConnectionConfig { type: string; options: Options }
export interface ConnectionItem { cid: string; name: string; config: ConnectionConfig }
/** Where a value sits in an item, key by key. */
export type Path = readonly (string | number)[];

export const material = () => ({ cert: null, key: null, ca: null });
export const pgTls = () => ({ mode: "Preferred", config: material() });
export const myTls = () => ({ mode: "Disabled", config: material() });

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
