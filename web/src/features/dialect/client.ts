// DatabaseClient: the page's one object that knows the open connection's kind
// and writes every statement the pages send on their own. Statements leave only
// through the SQL commands of the bridge.
import type { ConnectionConfig } from "../../shared/commands";
import { DatabaseCommands, type QueryOutput } from "../database-session/commands";
import type { PackedValue } from "../../shared/decoder/reader";
import { queryRows } from "../result-grid/commands";
import { gridDataFromLists, type GridData } from "../result-grid/grid-data";
import { dialects, type Capabilities } from "./dialects";
import { SqlEscaper } from "./escaper";
import { isDatabaseType, type DatabaseType } from "./kinds";
import * as data from "./data-statements";
import * as catalog from "../catalog/catalog";
import { completionItems, type CompletionItem } from "../sql-editor/completion";
import * as words from "../sql-editor/editor-words";
import * as schemaTables from "../catalog/schema-tables";
import * as keys from "../catalog/keys";
import * as routines from "../catalog/routines";
import * as structureEdits from "../structure-statements/statements";
import type { DeleteTableType, Features, Filter, Sort, SqlValue, TableEntry, Condition } from "../kinds/rows/values";

/**
 * The commands the client sends; tests hand in their own. `queryGrid` runs a
 * query for the grid with its reply kept packed; without it the plain reply is
 * shown.
 */
export type SqlCommands = typeof DatabaseCommands.sql & {
  connect: (config: ConnectionConfig) => Promise<null>;
  queryGrid?: (sql: string) => Promise<GridData>;
};

const bridgeCommands: SqlCommands = { ...DatabaseCommands.sql, connect: DatabaseCommands.connect, queryGrid: queryRows };

export class DatabaseClient {
  type: DatabaseType = "SQLite";
  escape: SqlEscaper = new SqlEscaper("SQLite");
  private readonly commands: SqlCommands;

  constructor(commands: SqlCommands = bridgeCommands) {
    this.commands = commands;
  }

  /** Switches quoting to the configuration's kind at once, then opens the connection. */
  connect(config: ConnectionConfig): Promise<null> {
    if (isDatabaseType(config.type)) {
      this.type = config.type;
      this.escape = new SqlEscaper(config.type);
    }
    return this.commands.connect(config);
  }

  select(sql: string): Promise<PackedValue[][]> { return this.commands.select(sql); }
  query(sql: string): Promise<QueryOutput> { return this.commands.query(sql); }
  /** A query whose rows only the grid shows: read cell by cell from the packed reply, never built as lists. */
  queryGrid(sql: string): Promise<GridData> {
    return this.commands.queryGrid ? this.commands.queryGrid(sql) : this.commands.query(sql).then(gridDataFromLists);
  }
  execute(sql: string): Promise<null> { return this.commands.execute(sql); }
  transaction(sqls: string[]): Promise<void> { return this.commands.transaction(sqls); }

  private insertOptions<C extends { name: string }>(entry: TableEntry, columns: readonly C[], count: number) {
    return { entry: this.escape.entry(entry), columns: this.escape.insertValueColumns(columns), count };
  }
  batchInsert<C extends { name: string }>(entry: TableEntry, columns: readonly C[], count: number): Promise<void> {
    return this.commands.batchInsert(this.insertOptions(entry, columns, count));
  }
  batchInsertPreview<C extends { name: string }>(entry: TableEntry, columns: readonly C[], count: number): Promise<string> {
    return this.commands.batchInsertPreview(this.insertOptions(entry, columns, count), this.type);
  }
  exportBatchInsert<C extends { name: string }>(path: string, entry: TableEntry, columns: readonly C[], count: number): Promise<null> {
    return this.commands.exportBatchInsert(path, this.insertOptions(entry, columns, count), this.type);
  }

  escapeBytes(bytes: Uint8Array): string { return this.escape.value(bytes); }

  get features(): Features { return dialects[this.type].features; }

  private allows(capability: keyof Capabilities): boolean { return dialects[this.type].capabilities[capability]; }
  allowCreateSchema(): boolean { return this.allows("allowCreateSchema"); }
  allowRenameSchema(): boolean { return this.allows("allowRenameSchema"); }
  allowCascadeDropSchema(): boolean { return this.allows("allowCascadeDropSchema"); }
  allowSwitchDatabase(): boolean { return this.allows("allowSwitchDatabase"); }
  allowCascadeDropTable(): boolean { return this.allows("allowCascadeDropTable"); }
  allowCascadeTruncateTable(): boolean { return this.allows("allowCascadeTruncateTable"); }
  allowMoveTable(): boolean { return this.allows("allowMoveTable"); }
  allowRenameIndex(): boolean { return this.allows("allowRenameIndex"); }
  allowDeleteTableTypes(): DeleteTableType[] { return [...dialects[this.type].deleteTableTypes]; }

  // Catalog.
  databases(): Promise<catalog.DatabaseList | undefined> { return catalog.databases(this); }
  schemas(): Promise<catalog.SchemaList> { return catalog.schemas(this); }
  tables(): Promise<catalog.TablesMap> { return catalog.tables(this); }
  tableColumnsInfo(schema: string, table: string): Promise<catalog.ColumnInfo[]> { return catalog.tableColumnsInfo(this, schema, table); }
  schemaTables(schema: string): Promise<schemaTables.SchemaTable[]> { return schemaTables.schemaTables(this, schema); }
  columnSamples(entry: TableEntry, columns: readonly string[], limit: number): Promise<unknown[][]> {
    return schemaTables.columnSamples(this, entry, columns, limit);
  }

  // Keys and indexes.
  foreignKeys(entry: TableEntry): Promise<keys.ForeignKeyMap> { return keys.foreignKeys(this, entry); }
  reverseForeignKeys(entry: TableEntry): Promise<keys.ForeignKeyMap> { return keys.reverseForeignKeys(this, entry); }
  schemaForeignKeys(schema: string): Promise<keys.SchemaRelation[]> { return keys.schemaForeignKeys(this, schema); }
  tableIndexs(entry: TableEntry): Promise<keys.TableIndex[]> { return keys.tableIndexs(this, entry); }
  schemaIndexs(schema: string): Promise<keys.SchemaIndexMap> { return keys.schemaIndexs(this, schema); }

  // Routines, extensions and triggers.
  schemaFunctions(schema: string): Promise<routines.FunctionRecord[]> { return routines.schemaFunctions(this, schema); }
  extensions(): Promise<routines.ExtensionRecord[]> { return routines.extensions(this); }
  setupExtension(request: routines.ExtensionRequest): Promise<void> { return routines.setupExtension(this, request); }
  schemaTriggers(schema: string): Promise<routines.TriggerRecord[]> { return routines.schemaTriggers(this, schema); }

  // Structure statements of the schema tree; the ones without "Sql" run their statement.
  createDatabaseSql(name: string): string { return structureEdits.createDatabaseSql(this.type, this.escape, name); }
  createSchemaSql(name: string): string { return structureEdits.createSchemaSql(this.type, this.escape, name); }
  async renameSchema(name: string, newName: string): Promise<null> { return this.execute(structureEdits.renameSchemaSql(this.type, this.escape, name, newName)); }
  async dropSchema(name: string, cascade: boolean): Promise<null> { return this.execute(structureEdits.dropSchemaSql(this.type, this.escape, name, cascade)); }
  async deleteTable(entry: TableEntry, kind: DeleteTableType, cascade: boolean): Promise<null> {
    return this.execute(structureEdits.deleteTableSql(this.escape, entry, kind, cascade));
  }
  async renameTable(entry: TableEntry, newName: string): Promise<null> { return this.execute(structureEdits.renameTableSql(this.type, this.escape, entry, newName)); }
  async moveTable(table: string, from: string, to: string): Promise<null> { return this.execute(structureEdits.moveTableSql(this.type, this.escape, table, from, to)); }
  createTableSql(entry: TableEntry, definition: structureEdits.TableDefinition): string[] { return structureEdits.createTableSql(this.escape, entry, definition); }
  duplicateTableSql(entry: TableEntry, newName: string, withData: boolean): string {
    return structureEdits.duplicateTableSql(this.type, this.escape, entry, newName, withData);
  }
  addTableColumnSQL(entry: TableEntry, column: structureEdits.ColumnChange): string { return structureEdits.addTableColumnSQL(this.type, this.escape, entry, column); }
  dropTableColumnSQL(entry: TableEntry, name: string): string { return structureEdits.dropTableColumnSQL(this.escape, entry, name); }
  renameTableColumnSQL(entry: TableEntry, name: string, newName: string): string {
    return structureEdits.renameTableColumnSQL(this.type, this.escape, entry, name, newName);
  }
  addTableIndexSQL(entry: TableEntry, index: structureEdits.IndexDefinition): string { return structureEdits.addTableIndexSQL(this.escape, entry, index); }
  dropTableIndexSQL(entry: TableEntry, name: string): string { return structureEdits.dropTableIndexSQL(this.type, this.escape, entry, name); }
  renameTableIndexSQL(entry: TableEntry, name: string, newName: string): string {
    return structureEdits.renameTableIndexSQL(this.type, this.escape, entry, name, newName);
  }

  // The editor's names (the SQL editor's completion and colouring).
  completionItems(): Promise<CompletionItem[]> { return completionItems(this); }
  databaseStruct(): Promise<words.DatabaseStruct> { return words.databaseStruct(this); }
  databaseKeywords(): Promise<string[]> { return words.databaseKeywords(this); }
  databaseFunctions(): Promise<string[]> { return words.databaseFunctions(this); }
  databaseDataTypes(): Promise<string[]> { return words.databaseDataTypes(this); }

  // Data statements.
  defaultQuerySql(entry: TableEntry): string { return data.defaultQuerySql(this.escape, entry); }
  queryTableSql(entry: TableEntry, page: data.Page | null, where: string, columns: readonly string[] | null, sort: Sort | null): string {
    return data.queryTableSql(this.escape, entry, page, where, columns, sort);
  }
  async tableRowsCount(schema: string, table: string, where: string): Promise<number> {
    return data.countFromRows(await this.select(data.tableRowsCountSql(this.escape, { schema, table }, where)));
  }
  tableFilterSQL(column: string, filter: Filter): string { return data.tableFilterSQL(this.escape, column, filter); }
  whereSearchSQL(column: string, value: SqlValue): string { return data.whereSearchSQL(this.escape, column, value); }
  deleteTableRowsSQL(entry: TableEntry, rows: readonly (readonly Condition[])[]): string {
    return data.deleteTableRowsSQL(this.escape, entry, rows);
  }
  updateTableRowSql(entry: TableEntry, values: data.RowValues, row: readonly Condition[]): string {
    return data.updateTableRowSql(this.escape, entry, values, row);
  }
  insertRowSql(entry: TableEntry, values: data.RowValues): string { return data.insertRowSql(this.escape, entry, values); }
  insertRowsSql(entry: TableEntry, copy: data.RowsToCopy): string { return data.insertRowsSql(this.escape, entry, copy); }
}

/** The page's client, created when its scripts load. */
export const databaseClient = new DatabaseClient();
