// The dialect layer: the only place that knows how each SQL engine kind quotes
// names and values and what text every page-built statement has. Feature code
// imports from here only; the files behind it may move.
//
//   databaseClient            the page's DatabaseClient: connect, select/query/execute/transaction,
//                             batch inserts, capabilities, statement builders
//   SqlEscaper                id / value / entry / editValue / where / insertValueColumns for one kind
//   DatabaseType, KeyValueType, allConnectionTypes, the statement families of features/kinds
//   TableEntry, FilterType, SortDirection, DefaultKeyword, EditValue, ...
//   defaultSchemaOf, useSchemaOptions
//   wordLists                 the stored keyword / function / data-type lists, loaded per list on first use
export { DatabaseClient, databaseClient, type SqlCommands } from "./client";
export { SqlEscaper } from "./escaper";
export type { Capabilities } from "./dialects";
export type { Page, RowValues, RowsToCopy } from "./data-statements";
export {
  DatabaseType, KeyValueType, allConnectionTypes, databaseTypes, isDatabaseType,
  type ConnectionType,
} from "./kinds";
export {
  sqliteStatementKinds, postgresStatementKinds, mysqlStatementKinds, clickhouseStatementKinds, prestoStatementKinds,
} from "../kinds/families";
export {
  TableType, DeleteTableType, FilterType, ForeignKeyAction, SortDirection, DefaultKeyword, UNSUPPORTED,
  type TableEntry, type Filter, type Sort, type SqlValue, type EditValue, type Condition, type Features,
} from "../kinds/rows/values";
export { defaultSchemaOf, schemaOptions, useSchemaOptions, type SchemaOption } from "./schemas";
