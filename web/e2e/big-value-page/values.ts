// The big values of the single-value views' test page, made in the page: a
// 5,000,000-character text of words on one line, 1,000,000 bytes, and a JSON
// value of 100,000 elements (a JSON text for a grid cell, a Redis hash for a
// key detail).
const WORDS = ["lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do", "eiusmod", "tempor"];

export function bigText(length = 5_000_000): string {
  const parts: string[] = [];
  let n = 0;
  for (let i = 0; n < length; i++) {
    const w = `${WORDS[(i * 7 + (i >> 3)) % WORDS.length]}${i % 13 === 0 ? i : ""} `;
    parts.push(w);
    n += w.length;
  }
  return parts.join("").slice(0, length);
}

export function bigBytes(length = 1_000_000): Uint8Array {
  const out = new Uint8Array(length);
  for (let i = 0; i < length; i++) out[i] = (i * 31 + (i >> 8)) & 255;
  return out;
}

export const JSON_ELEMENTS = 100_000;

/** A JSON array of 100,000 records, written as a server sends a json column: one line. */
export function bigJsonText(): string {
  const items: string[] = [];
  for (let i = 0; i < JSON_ELEMENTS; i++) items.push(`{"id": ${i}, "name": "item ${i}", "ok": ${i % 2 === 0}}`);
  return `[${items.join(", ")}]`;
}

export function bigRedisHash(): { type: "hash"; value: { key: string; value: string }[] } {
  const value: { key: string; value: string }[] = [];
  for (let i = 0; i < JSON_ELEMENTS; i++) value.push({ key: `field:${i}`, value: `value ${i}` });
  return { type: "hash", value };
}
