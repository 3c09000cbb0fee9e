// The grid's view of the connection's dialect client (byte literals, INSERT copies).
import type { DatabaseClient, RowsToCopy } from "../dialect";
import type { GridDialect } from "../result-grid/dialect";

export const gridDialectOf = (client: DatabaseClient): GridDialect => ({
  escapeBytes: (bytes) => client.escapeBytes(bytes),
  // JSON cells reach the dialect's value rule as their text form, like every other copy.
  insertRowsSql: (entry, data) => client.insertRowsSql(entry, data as unknown as RowsToCopy),
});
