// The stored word lists of the editor. Each list is a module of its own, loaded
// the first time an engine of the open connection needs it and kept for the
// page's life, so a page holds at most the lists of the engines it opened.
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
