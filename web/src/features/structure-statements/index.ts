// Structure statements: databases, schemas, tables, columns and indexes. The
// page reaches them through databaseClient (features/dialect).
export * from "./statements";
export { type StructureDialect, type DuplicateStatement } from "../kinds/rows/structure-dialects";
