// The engine kinds as the dialect layer names them, all read from the pages'
// kind table (features/kinds). Each value is the kind's display name, which is
// also the `type` text of a stored connection configuration.
import { kindRows } from "../kinds/kind-table";
import {
  connectionTypes, databaseTypes, isDatabaseType, keyValueTypes, menuOrder,
  type ConnectionType, type DatabaseType as SqlKind, type KeyValueType as KeyValueKind,
} from "../kinds/kinds";

type KindRow = (typeof kindRows)[number];
type NamesById<C extends KindRow["category"]> = { readonly [R in Extract<KindRow, { category: C }> as R["id"]]: R["name"] };

const namesById = <C extends KindRow["category"]>(category: C): NamesById<C> =>
  Object.fromEntries(kindRows.filter((row) => row.category === category).map((row) => [row.id, row.name])) as NamesById<C>;

/** The SQL kinds, by the back end's names for them. */
export const DatabaseType = namesById("sql");
export type DatabaseType = SqlKind;

export const KeyValueType = namesById("keyValue");
export type KeyValueType = KeyValueKind;

export type { ConnectionType };
export { connectionTypes, databaseTypes, isDatabaseType, keyValueTypes };

/** All 27 kinds in the order the new-connection menu offers them. */
export const allConnectionTypes: readonly ConnectionType[] = menuOrder;
