// Writes a value as the back end's PackedValue reply: a tag byte, then the
// value; lengths and counts little-endian in the width their tag names. The
// tests answer SQL commands with it as the real bridge would.
const TAG = { null: 0, true: 1, false: 2, i32: 7, i64: 10, f64: 12, text: 13, bytes: 16, array: 19, map: 22 };

/** The tag of the 8-, 16- or 32-bit-length variant (they follow each other) and the length's bytes. */
function sized(base, n) {
  if (n < 0x100) return [base, n];
  if (n < 0x10000) return [base + 1, n & 0xff, n >> 8];
  return [base + 2, n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, n >>> 24];
}

function write(value, out) {
  if (value === null || value === undefined) out.push(TAG.null);
  else if (value === true) out.push(TAG.true);
  else if (value === false) out.push(TAG.false);
  else if (typeof value === "bigint") {
    const b = Buffer.alloc(8);
    b.writeBigInt64LE(value);
    out.push(TAG.i64, ...b);
  } else if (typeof value === "number") {
    const b = Buffer.alloc(Number.isInteger(value) && value >= -(2 ** 31) && value < 2 ** 31 ? 4 : 8);
    if (b.length === 4) { b.writeInt32LE(value); out.push(TAG.i32, ...b); } else { b.writeDoubleLE(value); out.push(TAG.f64, ...b); }
  } else if (typeof value === "string") {
    const b = Buffer.from(value, "utf8");
    out.push(...sized(TAG.text, b.length), ...b);
  } else if (value instanceof Uint8Array) out.push(...sized(TAG.bytes, value.length), ...value);
  else if (Array.isArray(value)) {
    out.push(...sized(TAG.array, value.length));
    for (const item of value) write(item, out);
  } else {
    const entries = Object.entries(value);
    out.push(...sized(TAG.map, entries.length));
    for (const [k, v] of entries) { write(k, out); write(v, out); }
  }
}

export function packed(value) {
  const out = [];
  write(value, out);
  return Buffer.from(out);
}
