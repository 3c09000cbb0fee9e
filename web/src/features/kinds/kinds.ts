// The connection kinds as the pages know them, read from the kind table the
// back end's own table of kinds generates. Every other list of kinds in the
// pages is derived from these, so a new kind reaches them with its table row.
import { kindRows } from "./kind-table";

type KindRow = (typeof kindRows)[number];
type SqlRow = Extract<KindRow, { category: "sql" }>;
type KeyValueRow = Extract<KindRow, { category: "keyValue" }>;

/** A kind's display name: the `type` text of a stored connection configuration. */
export type ConnectionType = KindRow["name"];
/** The SQL kinds. */
export type DatabaseType = SqlRow["name"];
/** The key-value kinds. */
export type KeyValueType = KeyValueRow["name"];
/** The dialect an SQL kind's statements are read in, as the back end names it. */
export type SqlDialect = SqlRow["dialect"];

const isSqlRow = (row: KindRow): row is SqlRow => row.category === "sql";
const isKeyValueRow = (row: KindRow): row is KeyValueRow => row.category === "keyValue";

/** All kinds, in the table's order (the SQL kinds first). */
export const connectionTypes: readonly ConnectionType[] = kindRows.map((row) => row.name);
export const databaseTypes: readonly DatabaseType[] = kindRows.filter(isSqlRow).map((row) => row.name);
export const keyValueTypes: readonly KeyValueType[] = kindRows.filter(isKeyValueRow).map((row) => row.name);

const rowByName = new Map<string, KindRow>(kindRows.map((row) => [row.name, row]));
const kindByAlias = new Map<string, ConnectionType>(
  kindRows.flatMap((row): [string, ConnectionType][] => (row.alias === null ? [] : [[row.alias, row.name]])),
);

export function isConnectionType(value: unknown): value is ConnectionType {
  return typeof value === "string" && rowByName.has(value);
}

export function isDatabaseType(value: unknown): value is DatabaseType {
  return typeof value === "string" && rowByName.get(value)?.category === "sql";
}

export function isKeyValueType(value: unknown): value is KeyValueType {
  return typeof value === "string" && rowByName.get(value)?.category === "keyValue";
}

/** The kind a `type` text names: its display name or the second name the back end also reads. */
export function kindOf(type: unknown): ConnectionType | null {
  if (typeof type !== "string") return null;
  if (rowByName.has(type)) return type as ConnectionType;
  return kindByAlias.get(type) ?? null;
}

const rowOf = (kind: ConnectionType): KindRow => rowByName.get(kind)!;

/** The port a kind's server listens on unless told otherwise; some HTTP kinds have their own for HTTPS. */
export function defaultPort(kind: ConnectionType, https = false): number | null {
  const row = rowOf(kind);
  return (https ? row.httpsPort : null) ?? row.port;
}

/** Whether the kind's record names a file or folder on this machine. */
export const isFileBased = (kind: ConnectionType): boolean => rowOf(kind).fileBased;

export const dialectOf = (kind: DatabaseType): SqlDialect => (rowOf(kind) as SqlRow).dialect;

// The "New Connection" menu lists the kinds by name, ignoring case; PGlite is
// offered as a form of PostgreSQL, right after it.
const MENU_SORT_NAME: Partial<Record<ConnectionType, string>> = { PGlite: "PostgreSQL PGlite" };
const menuSortName = (kind: ConnectionType) => (MENU_SORT_NAME[kind] ?? kind).toLowerCase();

/** All kinds in the order the new-connection menu offers them. */
export const menuOrder: readonly ConnectionType[] = [...connectionTypes].sort((a, b) => {
  const x = menuSortName(a), y = menuSortName(b);
  return x < y ? -1 : x > y ? 1 : 0;
});

/** The end of a switch over the kinds that has a case for each: a kind left out fails the type check here. */
export function unknownKind(kind: never): never {
  throw new Error(`unknown connection kind: ${String(kind)}`);
}
