// A PostgreSQL-like stand-in for the connection's dialect, for the grid's tests
// (the real one is DatabaseClient): hex byte literals, double-quoted names.
import type { GridDialect } from "../dialect";
import type { PackedValue } from "../../../shared/decoder/reader";

const literal = (v: PackedValue): string => {
  if (v === null) return "NULL";
  if (v instanceof Uint8Array) return testDialect.escapeBytes(v);
  if (typeof v === "string") return `'${v.replaceAll("'", "''")}'`;
  if (typeof v === "object") return `'${JSON.stringify(v)}'`;
  return String(v);
};

export const testDialect: GridDialect = {
  escapeBytes: (b) => `'\\x${Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("")}'`,
  insertRowsSql: (entry, data) => {
    const name = entry.schema ? `"${entry.schema}"."${entry.table}"` : `"${entry.table}"`;
    const cols = data.columns.map((c) => `"${c.name}"`).join(", ");
    return `INSERT INTO ${name} (${cols}) VALUES\n${data.rows.map((r) => `(${r.map(literal).join(", ")})`).join(",\n")};`;
  },
};
