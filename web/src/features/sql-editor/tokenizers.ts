// Which tokenizer definition colours each kind's SQL. Three are the code
// editor's stock SQL definitions, the fourth is Databricks' own.
import type { DatabaseType } from "../dialect/kinds";

export type TokenizerName = "pgsql" | "mysql" | "sql" | "databricks";

export const tokenizerOf: Readonly<Record<DatabaseType, TokenizerName>> = {
  PostgreSQL: "pgsql", PGlite: "pgsql", CockroachDB: "pgsql", ClickHouse: "pgsql", chDB: "pgsql", QuestDB: "pgsql", Databend: "pgsql",
  MySQL: "mysql", MariaDB: "mysql", "Manticore Search": "mysql",
  Databricks: "databricks",
  SQLite: "sql", SQLCipher: "sql", Turso: "sql", Rqlite: "sql", Korvanta: "sql", "Cloudflare D1": "sql", MSSQL: "sql", DuckDB: "sql",
  "Workers Analytics Engine": "sql", "R2 SQL": "sql", BigQuery: "sql", Trino: "sql", Presto: "sql",
};
