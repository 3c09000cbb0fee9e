// The dump tool's options the page sends with the preview and the run, beside
// the connection itself: one variant per tool, started from the stored tool
// path (and the connection's database, which the form may change). Other
// connection kinds have no backup (the page says so instead).
import type { ConnectionItem } from "../../shared/connection-record";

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

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const orNull = (value: unknown): string | null => (typeof value === "string" ? value : null);

/**
 * The tool options a run of this connection starts from, or null when its kind has no dump tool. Host, port,
 * user, password, TLS and SSH proxy are the back end's to take from the connection; the form only chooses what
 * the tool dumps and how.
 */
export function initialBackupConfig(connection: ConnectionItem, command: string): BackupConfig | null {
  const options = (connection.config.options ?? {}) as Options;
  switch (connection.config.type) {
    case "SQLite":
      return { type: "SQLite", options: { sqlite3_path: command, tables: [] } };
    case "DuckDB":
      return { type: "DuckDB", options: { duckdb_path: command, tables: [] } };
    case "PostgreSQL":
      return {
        type: "PostgreSQL",
        options: {
          pg_dump_path: command, database: text(options.database), format: "Plain", statement: "Copy",
          schemas: [], exclude_schemas: [], tables: [], exclude_tables: [], flags: [], custom: "",
        },
      };
    case "MySQL": {
      const database = orNull(options.database);
      return {
        type: "MySQL",
        options: { mysqldump_path: command, databases: database === null ? [] : [database], tables: [], ignore_tables: [], flags: [], custom: "" },
      };
    }
    case "Redis":
      return { type: "Redis", options: { redis_cli_path: command } };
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
