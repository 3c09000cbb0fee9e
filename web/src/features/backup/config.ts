// The dump-tool configuration the page sends with the preview and the run: one
// variant per tool, its options filled from the connection and the stored tool
// path. Other connection kinds have no backup (the page says so instead).
import type { ConnectionItem } from "../../shared/connection-record";
import { defaultPort } from "../kinds/kinds";

export type BackupType = "SQLite" | "DuckDB" | "PostgreSQL" | "MySQL" | "Redis";
export type Options = Record<string, unknown>;
export interface BackupConfig { type: BackupType; options: Options }

interface Tool { name: string; pathKey: string; suffix: "sql" | "rdb" }

export const TOOLS: Readonly<Record<BackupType, Tool>> = {
  SQLite: { name: "sqlite3", pathKey: "sqlite3_path", suffix: "sql" },
  DuckDB: { name: "duckdb", pathKey: "duckdb_path", suffix: "sql" },
  PostgreSQL: { name: "pg_dump", pathKey: "pg_dump_path", suffix: "sql" },
  MySQL: { name: "mysqldump", pathKey: "mysqldump_path", suffix: "sql" },
  Redis: { name: "redis-cli", pathKey: "redis_cli_path", suffix: "rdb" },
};

export const POSTGRES_FORMATS = ["Plain", "Custom", "Tar"] as const;
export const POSTGRES_STATEMENTS = ["Copy", "Column Insert", "Insert"] as const;

/** The text-table key of each value's label; the values themselves are what the back end reads. */
export const VALUE_LABELS = {
  Plain: "dumpFormatPlain", Custom: "dumpFormatCustom", Tar: "dumpFormatTar",
  Copy: "dumpStatementCopy", "Column Insert": "dumpStatementColumnInsert", Insert: "dumpStatementInsert",
} as const;

/** The file name's extension: pg_dump's custom and tar archives are no SQL text. */
export function dumpSuffix(config: BackupConfig): string {
  if (config.type === "PostgreSQL" && config.options.format === "Custom") return "dump";
  if (config.type === "PostgreSQL" && config.options.format === "Tar") return "tar";
  return TOOLS[config.type].suffix;
}
export const POSTGRES_FLAGS = ["--if-exists", "--clean", "--create", "--data-only", "--schema-only", "--no-owner", "--no-privileges"] as const;
export const MYSQL_FLAGS = [
  "--complete-insert", "--hex-blob", "--no-create-info", "--no-data", "--no-tablespaces", "--routines", "--skip-extended-insert", "--single-transaction",
] as const;

const text = (value: unknown, fallback = ""): string => (typeof value === "string" && value !== "" ? value : fallback);
/** The connection's port as the tool's text; a connection without one reaches its kind's default port. */
const port = (value: unknown, kind: "PostgreSQL" | "MySQL" | "Redis"): string =>
  typeof value === "number" || (typeof value === "string" && value !== "") ? String(value) : String(defaultPort(kind) ?? "");
const orNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
const flag = (value: unknown): boolean => value === true;

/** The configuration a run of this connection starts from, or null when its kind has no dump tool. */
export function initialBackupConfig(connection: ConnectionItem, command: string): BackupConfig | null {
  const options = (connection.config.options ?? {}) as Options;
  const proxy = options.proxy ?? null;
  switch (connection.config.type) {
    case "SQLite":
      return { type: "SQLite", options: { sqlite3_path: command, database_path: text(options.path), tables: [] } };
    case "DuckDB":
      return { type: "DuckDB", options: { duckdb_path: command, database_path: text(options.path), tables: [] } };
    case "PostgreSQL":
      return {
        type: "PostgreSQL",
        options: {
          pg_dump_path: command, host: text(options.host, "localhost"), port: port(options.port, "PostgreSQL"), username: text(options.user),
          password: text(options.password), database: text(options.database), format: "Plain", statement: "Copy",
          schemas: [], exclude_schemas: [], tables: [], exclude_tables: [], flags: [], custom: "", proxy,
        },
      };
    case "MySQL": {
      const database = orNull(options.database);
      return {
        type: "MySQL",
        options: {
          mysqldump_path: command, host: text(options.host, "localhost"), port: port(options.port, "MySQL"), username: text(options.user),
          password: orNull(options.password), databases: database === null ? [] : [database], tables: [], ignore_tables: [],
          flags: [], custom: "", proxy,
        },
      };
    }
    case "Redis": {
      const tls = (options.tls ?? null) as Options | null;
      return {
        type: "Redis",
        options: {
          redis_cli_path: command, host: text(options.host, "localhost"), port: port(options.port, "Redis"),
          username: orNull(options.username), password: orNull(options.password),
          tls: tls === null ? null : { enabled: flag(tls.enabled), insecure: flag(tls.insecure) }, proxy,
        },
      };
    }
    default:
      return null;
  }
}

/** The configuration with one option replaced; the page keeps configurations immutable. */
export function withOption(config: BackupConfig, key: string, value: unknown): BackupConfig {
  return { type: config.type, options: { ...config.options, [key]: value } };
}

export function toolPath(config: BackupConfig): string {
  return text(config.options[TOOLS[config.type].pathKey]);
}
