// The shared records and small enumerations of the statement builders.

/** A table reference; kinds without schemas carry an empty or fixed schema text. */
export interface TableEntry { schema: string; table: string }

export const TableType = { Table: "table", View: "view" } as const;
export type TableType = (typeof TableType)[keyof typeof TableType];

export const DeleteTableType = { Drop: "Drop", Delete: "Delete", Truncate: "Truncate" } as const;
export type DeleteTableType = (typeof DeleteTableType)[keyof typeof DeleteTableType];

export const FilterType = {
  IsNull: 0, IsNotNull: 1, Equal: 2, NotEqual: 3,
  GreaterThan: 4, GreaterThanOrEqual: 5, LessThan: 6, LessThanOrEqual: 7,
} as const;
export type FilterType = (typeof FilterType)[keyof typeof FilterType];
export interface Filter { type: FilterType; value: SqlValue }

export const ForeignKeyAction = {
  NoAction: "NO ACTION", Restrict: "RESTRICT", Cascade: "CASCADE", SetNull: "SET NULL", SetDefault: "SET DEFAULT",
} as const;
export type ForeignKeyAction = (typeof ForeignKeyAction)[keyof typeof ForeignKeyAction];

export const SortDirection = { Ascending: 0, Descending: 1 } as const;
export type SortDirection = (typeof SortDirection)[keyof typeof SortDirection];
export interface Sort { name: string; type: SortDirection }

/** Stands for the SQL keyword DEFAULT wherever a value is expected. */
export const DefaultKeyword: unique symbol = Symbol("__DATABASE_DEFAULT_KEYWORD__");
export type DefaultKeyword = typeof DefaultKeyword;

/** What the value rule writes: a cell as decoded from a reply, or DEFAULT. */
export type SqlValue = DefaultKeyword | null | string | number | bigint | boolean | Uint8Array;

/** One cell of a row edit: `raw` values are the user's own SQL, written unchanged. */
export type EditValue = DefaultKeyword | null | Uint8Array | { value: SqlValue; raw: boolean };

export interface Condition { column: string; value: SqlValue }

export interface Features {
  multipleSchemas: boolean;
  duplicateTable: boolean;
  functions: boolean;
  extensions: boolean;
  triggers: boolean;
}

/** The text an operation throws when the open kind does not have it. */
export const UNSUPPORTED = "Unsupported";

/**
 * The quoting the shared statements write names and values with; the dialect's
 * SqlEscaper is one, for the kind of the open connection.
 */
export interface SqlQuoting {
  id(name: string): string;
  value(v: SqlValue): string;
  entry(entry: TableEntry): string;
}
