// Packs a value in the form of the back end's binary replies (tags as the
// page's reader reads them), so a stub answer can carry any rows: bytes,
// big integers and texts of any length.
const TAG = { null: 0, true: 1, false: 2, i32: 7, i64: 10, f64: 12, text8: 13, bytes8: 16, array8: 19, map8: 22 };

/** The tag of the 8-bit length form, followed by the smallest length field that holds n (8, 16 or 32 bits). */
function sized(tag8, n) {
  if (n < 0x100) return [tag8, n];
  if (n < 0x10000) return [tag8 + 1, n & 0xff, n >> 8];
  const b = Buffer.alloc(5);
  b[0] = tag8 + 2;
  b.writeUInt32LE(n, 1);
  return [...b];
}

function fixed(tag, size, write) {
  const b = Buffer.alloc(1 + size);
  b[0] = tag;
  write(b);
  return [...b];
}

function parts(v) {
  if (v === null || v === undefined) return [TAG.null];
  if (v === true) return [TAG.true];
  if (v === false) return [TAG.false];
  if (typeof v === "bigint") return fixed(TAG.i64, 8, (b) => b.writeBigInt64LE(v, 1));
  if (typeof v === "number") {
    return Number.isInteger(v) && v >= -0x80000000 && v < 0x80000000
      ? fixed(TAG.i32, 4, (b) => b.writeInt32LE(v, 1))
      : fixed(TAG.f64, 8, (b) => b.writeDoubleLE(v, 1));
  }
  if (typeof v === "string") {
    const text = Buffer.from(v, "utf8");
    return [...sized(TAG.text8, text.length), ...text];
  }
  if (v instanceof Uint8Array) return [...sized(TAG.bytes8, v.length), ...v];
  if (Array.isArray(v)) return [...sized(TAG.array8, v.length), ...v.flatMap(parts)];
  const entries = Object.entries(v);
  return [...sized(TAG.map8, entries.length), ...entries.flatMap(([k, x]) => [...parts(k), ...parts(x)])];
}

export const pack = (value) => Buffer.from(parts(value));

/** A sql_query reply: the columns as [name, datatype] pairs and the rows. */
export const queryOutput = (columns, rows) =>
  pack({ columns: columns.map(([name, datatype]) => ({ name, datatype })), rows, rows_affected: null, duration: 3 });
