// What the pages know of one connection kind, in one module per kind under
// this folder (kinds/<kind>/index.tsx). The compiler checks a kind's module in
// its own file: every member is required, so a new kind says what it does
// (or, with null, that it has none of it) where it is added, and nowhere else.
import type { Options } from "../connection-forms/defaults";
import type { FormRowKit } from "../connection-forms/form-kit";
import type { KindTraits } from "../connection-forms/kind-traits";
import type { Dialect } from "../dialect/dialect-rows";
import type { StoredWords } from "../dialect/words/stored-words";
import type { SchemasSource, TablesSource } from "../catalog/catalog-statements";
import type { ColumnsSource } from "../catalog/column-statements";
import type { SchemaTablesSource } from "../catalog/schema-table-statements";
import type { ColumnSampleStyle } from "../catalog/schema-tables";
import type { SchemaBuild, SchemaForeignKeysSource, TableBuild } from "../catalog/key-statements";
import type { TriggerSource } from "../catalog/routine-statements";
import type { DataTypesSource, FunctionsSource, StructSource } from "../sql-editor/struct-statements";
import type { TokenizerName } from "../sql-editor/tokenizers";
import type { StructureDialect } from "../structure-statements/structure-dialects";
import type { KeyValueTraits } from "../key-value/kind-traits";
import type { UrlRules } from "../connection-urls/url-rules";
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
