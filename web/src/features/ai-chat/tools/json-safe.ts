// Cells on their way to the model (and into the stored chat) must be plain
// JSON: big integers and bytes have no JSON form of their own.

const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);

export function jsonSafe(value: unknown): unknown {
  if (typeof value === "bigint") return value <= MAX_SAFE && value >= -MAX_SAFE ? Number(value) : value.toString();
  if (value instanceof Uint8Array) return `[${Array.from(value).join(",")}]`;
  // Nested values (arrays, JSON documents) may hold either of the above.
  if (Array.isArray(value)) return value.map(jsonSafe);
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, jsonSafe(v)]));
  }
  return value;
}

export const jsonSafeRows = (rows: readonly (readonly unknown[])[]): unknown[][] => rows.map((r) => r.map(jsonSafe));
