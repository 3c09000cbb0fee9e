// Groups of kinds that the pages treat alike, each defined once and named for
// what its members share. A group stands only where every member shares the
// behaviour; look-alikes that differ somewhere (Cloudflare D1, Manticore Search,
// QuestDB) are named one by one where they belong.
import { kindRows } from "./kind-table";
import type { ConnectionType, DatabaseType } from "./kinds";

// The kinds sent the same page-built statements (catalog reads, structure
// changes, data paging and row edits) as the first member.
export const sqliteStatementKinds: readonly DatabaseType[] = ["SQLite", "SQLCipher", "Turso", "Rqlite", "Korvanta"];
export const postgresStatementKinds: readonly DatabaseType[] = ["PostgreSQL", "PGlite", "CockroachDB"];
export const mysqlStatementKinds: readonly DatabaseType[] = ["MySQL", "MariaDB"];
export const clickhouseStatementKinds: readonly DatabaseType[] = ["ClickHouse", "chDB"];
export const prestoStatementKinds: readonly DatabaseType[] = ["Presto", "Trino"];

// The kinds that speak a family's wire but send page-built statements of their
// own (QuestDB's catalog and Manticore Search's are not their family's): every
// other SQL kind of a wire sends that wire's statement family's statements.
export const ownStatementKinds: readonly DatabaseType[] = ["QuestDB", "Manticore Search"];

/** A client protocol that several kinds share, as the kind table names it. */
export type Wire = NonNullable<(typeof kindRows)[number]["wire"]>;

const kindsOfWire = (wire: Wire): readonly ConnectionType[] => kindRows.filter((row) => row.wire === wire).map((row) => row.name);

// The kinds reached over each shared wire, read from the kind table: their
// forms offer that protocol's rows (the PostgreSQL and MySQL TLS modes,
// Presto's sign-in, Redis's TLS switch).
export const postgresWireKinds = kindsOfWire("postgres");
export const mysqlWireKinds = kindsOfWire("mysql");
export const prestoWireKinds = kindsOfWire("presto");
export const redisWireKinds = kindsOfWire("redis");
