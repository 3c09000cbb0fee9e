// A kind's icon: its initials on a tile in the kind's own colour.
import type { ReactNode } from "react";
import { kindIndex } from "../kinds/kinds";
import { kindOf, type Kind } from "./kinds";

const INITIALS: Readonly<Record<Kind, string>> = {
  SQLite: "SL", SQLCipher: "SC", PostgreSQL: "PG", PGlite: "PL", CockroachDB: "CR", QuestDB: "QD", MySQL: "MY", MariaDB: "MA",
  "Manticore Search": "MS", MSSQL: "SS", ClickHouse: "CH", chDB: "cD", Databend: "DB", BigQuery: "BQ", Trino: "TR", Presto: "PR",
  Databricks: "DK", DuckDB: "DU", Turso: "TU", Rqlite: "RQ", Korvanta: "KV", "Cloudflare D1": "D1", "Workers Analytics Engine": "AE",
  "R2 SQL": "R2", "Cloudflare Workers KV": "WK", Redis: "RE", S3: "S3",
};

/** The initials on a kind's tile; exported for tests. */
export const kindInitials = (kind: Kind): string => INITIALS[kind];

export function KindIcon({ type }: { type: string }): ReactNode {
  const kind = kindOf(type);
  const index = kind ? kindIndex(kind) : 0;
  return (
    <span className={`kind-icon hue-${index % 9}`} aria-hidden="true">{kind ? INITIALS[kind] : "?"}</span>
  );
}
