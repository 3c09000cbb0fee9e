// Groups of kinds that the pages treat alike, each defined once and named for
// what its members share. A group stands only where every member shares the
// behaviour; look-alikes that differ somewhere (Cloudflare D1, Manticore Search,
// QuestDB) are named one by one where they belong.
import type { ConnectionType, DatabaseType } from "./kinds";

// The kinds sent the same page-built statements (catalog reads, structure
// changes, data paging and row edits) as the first member.
export const sqliteStatementKinds: readonly DatabaseType[] = ["SQLite", "SQLCipher", "Turso", "Rqlite", "Korvanta"];
export const postgresStatementKinds: readonly DatabaseType[] = ["PostgreSQL", "PGlite", "CockroachDB"];
export const mysqlStatementKinds: readonly DatabaseType[] = ["MySQL", "MariaDB"];
export const clickhouseStatementKinds: readonly DatabaseType[] = ["ClickHouse", "chDB"];
export const prestoStatementKinds: readonly DatabaseType[] = ["Presto", "Trino"];

// The kinds reached over the PostgreSQL wire protocol, and over the MySQL one:
// their forms offer that protocol's TLS modes.
export const postgresWireKinds: readonly ConnectionType[] = ["PostgreSQL", "CockroachDB", "QuestDB"];
export const mysqlWireKinds: readonly ConnectionType[] = ["MySQL", "MariaDB", "Manticore Search"];
