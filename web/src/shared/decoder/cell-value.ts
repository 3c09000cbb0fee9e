// Plain JSON forms of decoded cells, for feature code that needs them (copying,
// exporting, charts): big integers become numbers only where that is exact.
import type { PackedValue } from "./reader";

const SAFE = BigInt(Number.MAX_SAFE_INTEGER);

export type JsonCell = null | boolean | number | string | JsonCell[] | { [key: string]: JsonCell };

export function jsonCellValue(value: PackedValue): JsonCell {
  if (typeof value === "bigint") return value >= -SAFE && value <= SAFE ? Number(value) : value.toString();
  if (value instanceof Uint8Array) return `[${Array.from(value).join(",")}]`;
  if (Array.isArray(value)) return value.map(jsonCellValue);
  if (value !== null && typeof value === "object") {
    const out: { [key: string]: JsonCell } = {};
    for (const [k, v] of Object.entries(value)) Object.defineProperty(out, k, { value: jsonCellValue(v), enumerable: true, writable: true, configurable: true });
    return out;
  }
  return value;
}
