// What a dialect row says (every way the SQL kinds differ in quoting,
// capabilities, default schema and the shape of the data statements), the
// pieces the kind modules build their rows from, and the rows several kinds share.
import type { DeleteTableType, Features } from "./values";

/** How a name is quoted. `plain` writes it unquoted and refuses what would need quoting. */
export type IdentifierStyle = "double" | "backtick" | "bracket" | "plain";

/**
 * How a text literal is written.
 * - `standard`: quotes doubled, backslashes literal.
 * - `backslash`: quotes and backslashes doubled (engines that read `\` as an escape).
 * - `backslash-quote`: backslashes doubled and quotes escaped as `\'`; a doubled
 *   quote would end the literal there (two adjacent literals, silently joined).
 * - `newline-escaped`: as `backslash-quote`, and control characters written as
 *   escapes, because a plain literal of that engine cannot span lines.
 * - `postgres`: quotes doubled; a text holding a backslash is an E'' literal with the
 *   backslashes doubled, so it reads the same whatever standard_conforming_strings says.
 * - `national`: quotes doubled, N prefix, so non-Latin text survives the code page.
 */
export type TextStyle = "standard" | "backslash" | "backslash-quote" | "newline-escaped" | "postgres" | "national";

/** How a byte array is written, around lower-case hexadecimal digits. */
export type BytesStyle = "X'" | "x'" | "postgres" | "0x" | "from_hex";

export type PagingStyle = "limit-offset" | "offset-limit" | "questdb" | "mssql" | "r2";
export type EmptyInsertStyle = "default-values" | "empty-values" | "values-default";

export interface Capabilities {
  allowCreateSchema: boolean;
  allowRenameSchema: boolean;
  allowCascadeDropSchema: boolean;
  allowSwitchDatabase: boolean;
  allowCascadeDropTable: boolean;
  allowCascadeTruncateTable: boolean;
  allowMoveTable: boolean;
  allowRenameIndex: boolean;
}

type Options = Record<string, unknown>;

export interface Dialect {
  identifier: IdentifierStyle;
  text: TextStyle;
  bytes: BytesStyle;
  /** Booleans as 1 and 0 where the engine has no boolean literal. */
  numericBooleans: boolean;
  /** The entry rule writes the schema too. */
  schemaInEntry: boolean;
  features: Features;
  capabilities: Capabilities;
  deleteTableTypes: readonly DeleteTableType[];
  defaultSchema: (options: Options) => string;
  paging: PagingStyle;
  /** ORDER BY written when the preview has no sort (paging needs one on MSSQL). */
  unsortedOrder: string;
  /** The first statement of a query tab: LIMIT or TOP. */
  topQuery: boolean;
  countFunction: string;
  emptyInsert: EmptyInsertStyle;
  /** UPDATE is a mutation of ALTER TABLE. */
  alterUpdate: boolean;
  /** VALUES accepts the keyword DEFAULT; where it does not, such columns are left out of an INSERT. */
  defaultInValues: boolean;
}

const text = (options: Options, key: string): string => {
  const v = options[key];
  return typeof v === "string" ? v : "";
};
export const fixed = (name: string) => () => name;
export const option = (key: string, whenEmpty = "") => (options: Options) => text(options, key) || whenEmpty;
/** Databricks falls back only when the schema is missing, not when it is empty. */
export const optionWhenAbsent = (key: string, whenAbsent: string) => (options: Options) =>
  typeof options[key] === "string" ? (options[key] as string) : whenAbsent;

export const features = (multipleSchemas: boolean, duplicateTable: boolean, functions: boolean, extensions: boolean, triggers: boolean): Features =>
  ({ multipleSchemas, duplicateTable, functions, extensions, triggers });

// Columns in the order of Capabilities.
export const caps = (flags: string): Capabilities => {
  const b = [...flags].map((c) => c === "y");
  return {
    allowCreateSchema: b[0]!, allowRenameSchema: b[1]!, allowCascadeDropSchema: b[2]!, allowSwitchDatabase: b[3]!,
    allowCascadeDropTable: b[4]!, allowCascadeTruncateTable: b[5]!, allowMoveTable: b[6]!, allowRenameIndex: b[7]!,
  };
};

export const DELETE_DROP: readonly DeleteTableType[] = ["Delete", "Drop"];
const DELETE_TRUNCATE_DROP: readonly DeleteTableType[] = ["Delete", "Truncate", "Drop"];
export const TRUNCATE_DROP: readonly DeleteTableType[] = ["Truncate", "Drop"];

export const base: Dialect = {
  identifier: "double",
  text: "standard",
  bytes: "X'",
  numericBooleans: false,
  schemaInEntry: true,
  features: features(true, true, false, false, false),
  capabilities: caps("nnnnnnnn"),
  deleteTableTypes: DELETE_TRUNCATE_DROP,
  defaultSchema: fixed("main"),
  paging: "limit-offset",
  unsortedOrder: "",
  topQuery: false,
  countFunction: "COUNT(*)",
  emptyInsert: "default-values",
  alterUpdate: false,
  defaultInValues: true,
};

export const sqlite: Dialect = {
  ...base,
  schemaInEntry: false,
  features: features(false, true, false, false, true),
  deleteTableTypes: DELETE_DROP,
  defaultInValues: false,
};

export const postgres: Dialect = {
  ...base,
  text: "postgres",
  bytes: "postgres",
  features: features(true, true, true, true, true),
  capabilities: caps("yyyyyyyy"),
  defaultSchema: fixed("public"),
};

export const mysql: Dialect = {
  ...base,
  identifier: "backtick",
  text: "backslash",
  features: features(true, true, true, false, true),
  capabilities: caps("ynnyynyn"),
  defaultSchema: option("database"),
  emptyInsert: "empty-values",
};

export const clickhouse: Dialect = {
  ...base,
  text: "backslash",
  features: features(true, false, false, false, false),
  capabilities: caps("yynynnyn"),
  deleteTableTypes: TRUNCATE_DROP,
  defaultSchema: option("database", "default"),
  alterUpdate: true,
};

export const presto: Dialect = {
  ...base,
  capabilities: caps("yynynnnn"),
  defaultSchema: option("schema"),
  paging: "offset-limit",
};

