// What a connection form shows for a kind beyond its General rows, as each
// kind module says: its traits are a required member, so a new kind cannot
// reach the form without saying what it offers.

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

export const SQLITE_PRAGMAS = "PRAGMA foreign_keys = ON;\nPRAGMA journal_mode = WAL;";
export const POSTGRES_SETTINGS = "SET client_encoding TO 'UTF8';\nSET statement_timeout TO '10s';";
export const MYSQL_SETTINGS = "SET time_zone = '+02:00';";
export const LIBSQL_PRAGMAS = "PRAGMA foreign_keys = ON;\nPRAGMA temp_store = MEMORY;";

export const traits = (banner: KindTraits["banner"], secureReadonly: boolean, sshProxy: boolean, more: Partial<KindTraits> = {}): KindTraits =>
  ({ banner, securityTab: true, secureReadonly, sshProxy, hostNullable: true, certTrustOption: null, initialExample: null, ...more });

