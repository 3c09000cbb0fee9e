// What the grid needs of the connection's dialect (DatabaseClient): byte
// literals for copied cells and the INSERT statement for copied rows.
import type { PackedValue } from "../../shared/decoder/reader";
import type { GridColumn, TableEntry } from "./grid-data";

export interface GridDialect {
  /** The engine's byte-string literal. */
  escapeBytes(bytes: Uint8Array): string;
  /** One INSERT statement for all rows: header line, rows joined by ",\n", final ";". */
  insertRowsSql(entry: TableEntry, data: { columns: GridColumn[]; rows: PackedValue[][] }): string;
}
