// What the pages know of one connection kind, in one module per kind under
// this folder (kinds/<kind>/index.tsx). The compiler checks a kind's module in
// its own file: every member is required, so a new kind says what it does
// (or, with null, that it has none of it) where it is added, and nowhere else.
import type { Options } from "./rows/connection-options";
import type { FormRowKit } from "./rows/form-kit";
import type { KindTraits } from "./rows/form-traits";
import type { Dialect } from "./rows/dialect-rows";
import type { StoredWords } from "./rows/words/stored-words";
import type { SchemasSource, TablesSource } from "./rows/catalog-statements";
import type { ColumnsSource } from "./rows/column-statements";
import type { ColumnSampleStyle, SchemaTablesSource } from "./rows/schema-table-statements";
import type { SchemaBuild, SchemaForeignKeysSource, TableBuild } from "./rows/key-statements";
import type { TriggerSource } from "./rows/routine-statements";
import type { DataTypesSource, FunctionsSource, StructSource } from "./rows/struct-statements";
import type { StructureDialect } from "./rows/structure-dialects";
import type { KeyValueTraits } from "./rows/key-value-traits";
import type { UrlRules } from "./rows/url-rules";
import type { ConnectionType, DatabaseType, KeyValueType } from "./kinds";

/** The statements the catalog reads a connection's objects with; null where the kind has no such statement. */
export interface CatalogStatements {
  databases: string | null;
  schemas: SchemasSource;
  tables: TablesSource;
  columns: ColumnsSource;
  schemaTables: SchemaTablesSource;
  columnSample: ColumnSampleStyle;
  foreignKeys: TableBuild | null;
  reverseForeignKeys: TableBuild | null;
  schemaForeignKeys: SchemaForeignKeysSource | null;
  tableIndexes: TableBuild | null;
  schemaIndexes: SchemaBuild | null;
  functions: SchemaBuild | null;
  triggers: TriggerSource | null;
}

/** What the SQL editor asks the connection for its completion words. */
export interface EditorStatements {
  structure: StructSource;
  functions: FunctionsSource | null;
  keywords: string | null;
  dataTypes: DataTypesSource | null;
}

/** Which tokenizer definition colours the kind's SQL: three are the code editor's stock SQL definitions, the fourth is Databricks' own. */
export type TokenizerName = "pgsql" | "mysql" | "sql" | "databricks";

/** Everything the pages know of an SQL kind's language. */
export interface SqlPages {
  dialect: Dialect;
  words: StoredWords;
  tokenizer: TokenizerName;
  /** How the assistant's instructions name the engine to the model. */
  assistantName: string;
  structure: StructureDialect;
  catalog: CatalogStatements;
  editor: EditorStatements;
}

/** The connection form of a kind. */
export interface FormPages {
  traits: KindTraits;
  /** The options of a new connection; a fresh record each call, since the form edits it. */
  defaults: () => Options;
  /** Pushes the kind's rows of the General tab, after the name row. */
  rows: (kit: FormRowKit) => void;
}

interface KindPages<K extends ConnectionType> {
  kind: K;
  /** The initials on the kind's tile. */
  icon: string;
  form: FormPages;
  /** How a connection of the kind is written as a URL and read back. */
  url: UrlRules;
}

/** One kind's module: an SQL kind has its language, a key-value kind its browser's traits. */
export type KindModule<K extends ConnectionType = ConnectionType> = K extends DatabaseType
  ? KindPages<K> & { sql: SqlPages }
  : K extends KeyValueType
    ? KindPages<K> & { keyValue: KeyValueTraits }
    : never;
