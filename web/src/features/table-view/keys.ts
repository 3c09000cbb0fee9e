// The table's foreign keys, both ways, for the grid's markers: a column name →
// the columns it references (or that reference it). Only the PostgreSQL and
// MySQL families are read here; every other kind shows no markers. The
// catalog's own key introspection replaces this once it is there.
import type { DatabaseClient, TableEntry } from "../dialect";
import type { ForeignKey, ForeignKeyMap } from "../result-grid/result-grid";

type Rows = readonly (readonly unknown[])[];

/** (column, referenced schema, referenced table, referenced column) rows. */
export function foldKeys(rows: Rows): ForeignKeyMap {
  const map: ForeignKeyMap = {};
  for (const [column, schema, table, toColumn] of rows) {
    const key: ForeignKey = { toTable: { schema: String(schema ?? ""), table: String(table) }, toColumn: String(toColumn) };
    const name = String(column);
    if (!Object.prototype.hasOwnProperty.call(map, name)) Object.defineProperty(map, name, { value: [], enumerable: true, writable: true, configurable: true });
    map[name]!.push(key);
  }
  return map;
}

const POSTGRES = new Set(["PostgreSQL", "CockroachDB", "PGlite"]);
const MYSQL = new Set(["MySQL", "MariaDB"]);

// Composite keys pair their columns by position (conkey[i] references confkey[i]).
const pgKeys = (where: string, reverse: boolean) => `SELECT ${reverse ? "fa.attname, n.nspname, t.relname, a.attname" : "a.attname, fn.nspname, ft.relname, fa.attname"}
FROM pg_constraint c
JOIN pg_class t ON t.oid = c.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace
JOIN pg_class ft ON ft.oid = c.confrelid JOIN pg_namespace fn ON fn.oid = ft.relnamespace
CROSS JOIN LATERAL unnest(c.conkey, c.confkey) AS k(col, fcol)
JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.col
JOIN pg_attribute fa ON fa.attrelid = c.confrelid AND fa.attnum = k.fcol
WHERE c.contype = 'f' AND ${where}
ORDER BY c.conname, k.col;`;

const mysqlKeys = (where: string, reverse: boolean) => `SELECT ${reverse
  ? "REFERENCED_COLUMN_NAME, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME"
  : "COLUMN_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME"}
FROM information_schema.KEY_COLUMN_USAGE WHERE REFERENCED_TABLE_NAME IS NOT NULL AND ${where}
ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION;`;

export function keysSql(client: Pick<DatabaseClient, "type" | "escape">, entry: TableEntry, reverse: boolean): string | null {
  const v = (s: string) => client.escape.value(s);
  if (POSTGRES.has(client.type)) {
    return pgKeys(reverse ? `fn.nspname = ${v(entry.schema)} AND ft.relname = ${v(entry.table)}` : `n.nspname = ${v(entry.schema)} AND t.relname = ${v(entry.table)}`, reverse);
  }
  if (MYSQL.has(client.type)) {
    const schema = entry.schema === "" ? "DATABASE()" : v(entry.schema);
    return mysqlKeys(reverse ? `REFERENCED_TABLE_SCHEMA = ${schema} AND REFERENCED_TABLE_NAME = ${v(entry.table)}` : `TABLE_SCHEMA = ${schema} AND TABLE_NAME = ${v(entry.table)}`, reverse);
  }
  return null;
}

export async function tableForeignKeys(client: DatabaseClient, entry: TableEntry): Promise<{ foreignKeys: ForeignKeyMap; reverseForeignKeys: ForeignKeyMap }> {
  const forward = keysSql(client, entry, false);
  const backward = keysSql(client, entry, true);
  if (forward === null || backward === null) return { foreignKeys: {}, reverseForeignKeys: {} };
  const [a, b] = await Promise.all([client.select(forward), client.select(backward)]);
  return { foreignKeys: foldKeys(a), reverseForeignKeys: foldKeys(b) };
}
