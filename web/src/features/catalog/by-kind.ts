// The catalog's statements per SQL kind, read from the kind modules.
import { bySqlKind } from "../kinds/modules";

export const databasesSql = bySqlKind((pages) => pages.catalog.databases);
export const schemasSource = bySqlKind((pages) => pages.catalog.schemas);
export const tablesSource = bySqlKind((pages) => pages.catalog.tables);
export const columnsSource = bySqlKind((pages) => pages.catalog.columns);
export const schemaTablesSource = bySqlKind((pages) => pages.catalog.schemaTables);
export const columnSampleStyle = bySqlKind((pages) => pages.catalog.columnSample);
/** Rows (column, referenced schema, referenced table, referenced column). */
export const foreignKeysSql = bySqlKind((pages) => pages.catalog.foreignKeys);
export const reverseForeignKeysSql = bySqlKind((pages) => pages.catalog.reverseForeignKeys);
export const schemaForeignKeysSource = bySqlKind((pages) => pages.catalog.schemaForeignKeys);
export const tableIndexesSql = bySqlKind((pages) => pages.catalog.tableIndexes);
export const schemaIndexesSql = bySqlKind((pages) => pages.catalog.schemaIndexes);
/** Rows (name, arguments, return type, body). */
export const schemaFunctionsSql = bySqlKind((pages) => pages.catalog.functions);
export const schemaTriggersSource = bySqlKind((pages) => pages.catalog.triggers);
