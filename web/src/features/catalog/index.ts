// Catalog introspection: the databases, schemas and tables of the open
// connection. The page reaches these through databaseClient (features/dialect);
// the records and the row folding are exported for the pages and tests.
export { databases, schemas, tables, tableColumnsInfo, foldCurrentAndNames, foldJoinedTables, foldColumns, flag } from "./catalog";
export type { CatalogSource, ColumnInfo, DatabaseList, SchemaList, TableItem, TablesMap } from "./catalog";
export { BIGQUERY_DATASETS } from "./catalog-statements";
