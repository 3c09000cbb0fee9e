// Decodes every golden PackedValue file the way the page's reply worker reads
// a reply, and compares the result with the value listed in cases.json.
// Usage: node decode_golden.mjs <dir with cases.json>; exit status 1 on a mismatch.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';

const utf8 = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false });

function decode(buffer) {
  const view = new DataView(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  let pos = 0;
  const u8 = () => view.getUint8(pos++);
  const take = (n, read) => { const v = read(pos); pos += n; return v; };
  const count = (tag, base) => {
    switch (tag - base) {
      case 0: return u8();
      case 1: return take(2, (p) => view.getUint16(p, true));
      default: return take(4, (p) => view.getUint32(p, true));
    }
  };
  const slice = (n) => {
    if (pos + n > buffer.byteLength) throw new RangeError('offset is outside the bounds of the buffer');
    const out = buffer.slice(pos, pos + n);
    pos += n;
    return out;
  };
  const value = () => {
    const tag = u8();
    switch (tag) {
      case 0: return null;
      case 1: return true;
      case 2: return false;
      case 3: return take(1, (p) => view.getInt8(p));
      case 4: return take(1, (p) => view.getUint8(p));
      case 5: return take(2, (p) => view.getInt16(p, true));
      case 6: return take(2, (p) => view.getUint16(p, true));
      case 7: return take(4, (p) => view.getInt32(p, true));
      case 8: return take(4, (p) => view.getUint32(p, true));
      case 9: return take(4, (p) => view.getFloat32(p, true));
      case 10: return take(8, (p) => view.getBigInt64(p, true));
      case 11: return take(8, (p) => view.getBigUint64(p, true));
      case 12: return take(8, (p) => view.getFloat64(p, true));
      case 13: case 14: case 15: return utf8.decode(slice(count(tag, 13)));
      case 16: case 17: case 18: return new Uint8Array(slice(count(tag, 16)));
      case 19: case 20: case 21: {
        const n = count(tag, 19);
        const out = [];
        for (let i = 0; i < n; i++) out.push(value());
        return out;
      }
      case 22: case 23: case 24: {
        const n = count(tag, 22);
        const out = {};
        for (let i = 0; i < n; i++) {
          const key = value();
          out[String(key)] = value();
        }
        return out;
      }
      default: throw new Error(`invalid type '${tag}'`);
    }
  };
  return value();
}

// The manifest's JSON conventions turned into the values the decoder yields.
function revive(v) {
  if (Array.isArray(v)) return v.map(revive);
  if (v !== null && typeof v === 'object') {
    if ('$bigint' in v) return BigInt(v.$bigint);
    if ('$bytes' in v) return new Uint8Array(Buffer.from(v.$bytes, 'hex'));
    if ('$float' in v) return Number(v.$float);
    return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, revive(x)]));
  }
  return v;
}

const dir = process.argv[2];
const cases = JSON.parse(readFileSync(join(dir, 'cases.json'), 'utf8'));
let failed = 0;
for (const c of cases) {
  const bytes = new Uint8Array(readFileSync(join(dir, c.file)));
  try {
    assert.equal(bytes.byteLength, c.size, 'size');
    assert.deepStrictEqual(decode(bytes), revive(c.value));
  } catch (e) {
    failed++;
    console.error(`${c.file}: ${e.message}`);
  }
}
// The decoder's own failure texts.
try { decode(new Uint8Array([25])); failed++; console.error('tag 25 decoded'); }
catch (e) { if (e.message !== "invalid type '25'") { failed++; console.error(e.message); } }
process.exit(failed ? 1 : 0);
