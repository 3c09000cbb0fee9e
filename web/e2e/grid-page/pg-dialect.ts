// Test page only: PostgreSQL's byte literal and the INSERT text of the
// copy format, standing in for the connection's dialect object.
import type { GridDialect } from "../../src/features/result-grid/dialect";
import type { PackedValue } from "../../src/shared/decoder/reader";

const hex = (b: Uint8Array) => Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
const name = (n: string) => `"${n.replaceAll('"', '""')}"`;
const literal = (v: PackedValue): string => {
  if (v === null) return "NULL";
  if (v instanceof Uint8Array) return `'\\x${hex(v)}'`;
  if (typeof v === "string") return `'${v.replaceAll("'", "''")}'`;
  if (typeof v === "object") return `'${JSON.stringify(v, (_k, x: unknown) => (typeof x === "bigint" ? x.toString() : x)).replaceAll("'", "''")}'`;
  return String(v);
};

export const pgDialect: GridDialect = {
  escapeBytes: (b) => `'\\x${hex(b)}'`,
  insertRowsSql: (entry, data) => {
    const target = entry.schema ? `${name(entry.schema)}.${name(entry.table)}` : name(entry.table);
    const head = `INSERT INTO ${target} (${data.columns.map((c) => name(c.name)).join(", ")}) VALUES`;
    return `${head}\n${data.rows.map((r) => `(${r.map(literal).join(", ")})`).join(",\n")};`;
  },
};
