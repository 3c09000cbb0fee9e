// The stored word lists of the editor. Each list is a module of its own, loaded
// the first time an engine of the open connection needs it and kept for the
// page's life, so a page holds at most the lists of the engines it opened.
import type { DatabaseType } from "../kinds";

type Loader = () => Promise<{ default: readonly string[] }>;

const loaders = {
  "common-keywords": () => import("./common-keywords"),
  "sqlite-keywords": () => import("./sqlite-keywords"),
  "turso-keywords": () => import("./turso-keywords"),
  "postgres-keywords": () => import("./postgres-keywords"),
  "mariadb-keywords": () => import("./mariadb-keywords"),
  "mysql-keywords": () => import("./mysql-keywords"),
  "manticore-keywords": () => import("./manticore-keywords"),
  "mssql-keywords": () => import("./mssql-keywords"),
  "clickhouse-keywords": () => import("./clickhouse-keywords"),
  "databend-keywords": () => import("./databend-keywords"),
  "bigquery-keywords": () => import("./bigquery-keywords"),
  "trino-keywords": () => import("./trino-keywords"),
  "databricks-keywords": () => import("./databricks-keywords"),
  "workers-analytics-keywords": () => import("./workers-analytics-keywords"),
  "r2-keywords": () => import("./r2-keywords"),
  "workers-analytics-functions": () => import("./workers-analytics-functions"),
  "manticore-functions": () => import("./manticore-functions"),
  "d1-functions": () => import("./d1-functions"),
  "r2-functions": () => import("./r2-functions"),
  "mysql-functions": () => import("./mysql-functions"),
  "mssql-functions": () => import("./mssql-functions"),
  "bigquery-functions": () => import("./bigquery-functions"),
  "sqlite-types": () => import("./sqlite-types"),
  "postgres-types": () => import("./postgres-types"),
  "cockroachdb-types": () => import("./cockroachdb-types"),
  "mysql-types": () => import("./mysql-types"),
  "mariadb-types": () => import("./mariadb-types"),
  "manticore-types": () => import("./manticore-types"),
  "mssql-types": () => import("./mssql-types"),
  "clickhouse-types": () => import("./clickhouse-types"),
  "databend-types": () => import("./databend-types"),
  "questdb-types": () => import("./questdb-types"),
  "bigquery-types": () => import("./bigquery-types"),
  "trino-types": () => import("./trino-types"),
  "databricks-types": () => import("./databricks-types"),
  "r2-types": () => import("./r2-types"),
} satisfies Record<string, Loader>;

export type WordListName = keyof typeof loaders;
export const wordListNames = Object.keys(loaders) as WordListName[];

const loaded = new Map<WordListName, Promise<readonly string[]>>();

/** A stored list, in its order; loaded once. A failed load is forgotten so a later call tries again. */
export function loadWordList(name: WordListName): Promise<readonly string[]> {
  let list = loaded.get(name);
  if (list === undefined) {
    list = loaders[name]().then((m) => m.default);
    list.catch(() => loaded.delete(name));
    loaded.set(name, list);
  }
  return list;
}

/** Several stored lists joined in the order given. */
export async function loadWordLists(names: readonly WordListName[]): Promise<string[]> {
  return (await Promise.all(names.map(loadWordList))).flat();
}

/**
 * The stored lists each kind's editor starts from. Kinds whose words come (partly)
 * from statements run on the connection name only their stored part here; the
 * editor's language support adds the rest.
 */
export interface StoredWords { keywords: readonly WordListName[]; functions: readonly WordListName[]; types: readonly WordListName[] }

const words = (keywords: WordListName[], functions: WordListName[] = [], types: WordListName[] = []): StoredWords => ({ keywords, functions, types });
const sqlite = words(["common-keywords", "sqlite-keywords"], [], ["sqlite-types"]);
const postgres = words(["common-keywords", "postgres-keywords"], [], ["postgres-types"]);

export const storedWords: Readonly<Record<DatabaseType, StoredWords>> = {
  SQLite: sqlite,
  SQLCipher: sqlite,
  PostgreSQL: postgres,
  PGlite: postgres,
  CockroachDB: words(["common-keywords", "postgres-keywords"], [], ["cockroachdb-types"]),
  QuestDB: words(["common-keywords"], [], ["questdb-types"]),
  MySQL: words(["common-keywords", "mysql-keywords"], ["mysql-functions"], ["mysql-types"]),
  MariaDB: words(["common-keywords", "mariadb-keywords"], ["mysql-functions"], ["mariadb-types"]),
  "Manticore Search": words(["common-keywords", "manticore-keywords"], ["manticore-functions"], ["manticore-types"]),
  MSSQL: words(["common-keywords", "mssql-keywords"], ["mssql-functions"], ["mssql-types"]),
  ClickHouse: words(["clickhouse-keywords"], [], ["clickhouse-types"]),
  chDB: words(["clickhouse-keywords"], [], ["clickhouse-types"]),
  Databend: words(["common-keywords", "databend-keywords"], [], ["databend-types"]),
  BigQuery: words(["common-keywords", "bigquery-keywords"], ["bigquery-functions"], ["bigquery-types"]),
  Trino: words(["common-keywords", "trino-keywords"], [], ["trino-types"]),
  Presto: words(["common-keywords", "trino-keywords"], [], ["trino-types"]),
  Databricks: words(["common-keywords", "databricks-keywords"], [], ["databricks-types"]),
  Turso: words(["common-keywords", "sqlite-keywords", "turso-keywords"], [], ["sqlite-types"]),
  DuckDB: words(["common-keywords"]),
  Rqlite: sqlite,
  Korvanta: sqlite,
  "Cloudflare D1": words(["common-keywords", "sqlite-keywords"], ["d1-functions"], ["sqlite-types"]),
  "Workers Analytics Engine": words(["workers-analytics-keywords"], ["workers-analytics-functions"]),
  "R2 SQL": words(["r2-keywords"], ["r2-functions"], ["r2-types"]),
};
