// Catalog introspection: the databases, schemas, tables, columns, keys,
// indexes, routines, extensions and triggers of the open connection. The page
// reaches these through databaseClient (features/dialect); the records and the
// row folding are exported for the pages and tests.
export { databases, schemas, tables, tableColumnsInfo, foldCurrentAndNames, foldJoinedTables, foldColumns, flag } from "./catalog";
export type { CatalogSource, ColumnInfo, DatabaseList, SchemaList, TableItem, TablesMap } from "./catalog";
export { BIGQUERY_DATASETS } from "../kinds/rows/catalog-statements";
export { schemaTables, columnSamples, foldSchemaTables, type SchemaTable } from "./schema-tables";
export {
  foreignKeys, reverseForeignKeys, schemaForeignKeys, tableIndexs, schemaIndexs,
  foldForeignKeys, foldReverseForeignKeys, foldSchemaRelations, foldTableIndexes, foldSchemaIndexes, uniqueFlag,
  type ForeignKeyMap, type ForeignKeyReference, type SchemaRelation, type TableIndex, type IndexOption, type SchemaIndex, type SchemaIndexMap,
} from "./keys";
export {
  schemaFunctions, extensions, setupExtension, schemaTriggers, foldFunctions, foldExtensions, foldTriggers,
  type FunctionRecord, type ExtensionRecord, type ExtensionRequest, type TriggerRecord, type TriggerField, type RoutineSource,
} from "./routines";
