// Reads one PackedValue from the start of a buffer. The tags alone drive the
// reader; lengths and counts are little-endian in the width their tag names.
// Bytes after the first complete value are ignored.

export type PackedValue =
  | null
  | boolean
  | number
  | bigint
  | string
  | Uint8Array
  | PackedValue[]
  | { [key: string]: PackedValue };

const TAG = {
  null: 0, true: 1, false: 2,
  i8: 3, u8: 4, i16: 5, u16: 6, i32: 7, u32: 8, f32: 9, i64: 10, u64: 11, f64: 12,
  text8: 13, text16: 14, text32: 15,
  bytes8: 16, bytes16: 17, bytes32: 18,
  array8: 19, array16: 20, array32: 21,
  map8: 22, map16: 23, map32: 24,
} as const;

/** Bytes after the tag of the fixed-size kinds. */
const FIXED_SIZE: Record<number, number> = {
  [TAG.null]: 0, [TAG.true]: 0, [TAG.false]: 0, [TAG.i8]: 1, [TAG.u8]: 1, [TAG.i16]: 2, [TAG.u16]: 2,
  [TAG.i32]: 4, [TAG.u32]: 4, [TAG.f32]: 4, [TAG.i64]: 8, [TAG.u64]: 8, [TAG.f64]: 8,
};

export class PackedReader {
  private readonly view: DataView;
  private offset = 0;
  private readonly utf8 = new TextDecoder("utf-8"); // replaces malformed input, drops a leading BOM
  /** Every byte array handed out owns its buffer, so the answer can transfer them. */
  readonly ownedBuffers: ArrayBuffer[] = [];

  /** With `viewBytes`, byte arrays are views into the buffer instead of copies (for readers of a kept reply). */
  constructor(private readonly buffer: ArrayBuffer, private readonly options: { viewBytes?: boolean } = {}) {
    this.view = new DataView(buffer);
  }

  /** Where the next value starts. */
  get position(): number {
    return this.offset;
  }

  /** Reads the one value that starts at `offset`. */
  valueAt(offset: number): PackedValue {
    this.offset = offset;
    return this.value();
  }

  /** Reads the head of a map and answers its pair count; anything else is refused. */
  mapHeader(): number {
    const tag = this.u8();
    if (tag === TAG.map8) return this.checkCount(this.u8(), 2);
    if (tag === TAG.map16) return this.checkCount(this.u16(), 2);
    if (tag === TAG.map32) return this.checkCount(this.u32(), 2);
    throw new TypeError(`expected a map, found type '${tag}'`);
  }

  /** Reads the head of an array and answers its count; anything else is refused. */
  arrayHeader(): number {
    const tag = this.u8();
    if (tag === TAG.array8) return this.checkCount(this.u8(), 1);
    if (tag === TAG.array16) return this.checkCount(this.u16(), 1);
    if (tag === TAG.array32) return this.checkCount(this.u32(), 1);
    throw new TypeError(`expected an array, found type '${tag}'`);
  }

  /** Moves to `offset` (a value's start) without reading. */
  skipTo(offset: number): void {
    this.offset = offset;
  }

  /** Moves past the one value that starts at `offset`; answers where the next one starts. */
  skipAt(offset: number): number {
    this.offset = offset;
    this.skip();
    return this.offset;
  }

  /** Moves past one value without building it. */
  skip(): void {
    const tag = this.u8();
    const fixed = FIXED_SIZE[tag];
    if (fixed !== undefined) {
      this.need(fixed);
      return;
    }
    switch (tag) {
      case TAG.text8: case TAG.bytes8: this.need(this.u8()); return;
      case TAG.text16: case TAG.bytes16: this.need(this.u16()); return;
      case TAG.text32: case TAG.bytes32: this.need(this.u32()); return;
      case TAG.array8: case TAG.array16: case TAG.array32: {
        const count = this.checkCount(tag === TAG.array8 ? this.u8() : tag === TAG.array16 ? this.u16() : this.u32(), 1);
        for (let i = 0; i < count; i++) this.skip();
        return;
      }
      case TAG.map8: case TAG.map16: case TAG.map32: {
        const count = this.checkCount(tag === TAG.map8 ? this.u8() : tag === TAG.map16 ? this.u16() : this.u32(), 2);
        for (let i = 0; i < 2 * count; i++) this.skip();
        return;
      }
      default: throw new TypeError(`invalid type '${tag}'`);
    }
  }

  private need(count: number): number {
    const at = this.offset;
    if (count > this.view.byteLength - at) {
      throw new RangeError(`packed value ends early: ${count} bytes needed at offset ${at}, ${this.view.byteLength - at} left`);
    }
    this.offset = at + count;
    return at;
  }

  private u8(): number { return this.view.getUint8(this.need(1)); }
  private u16(): number { return this.view.getUint16(this.need(2), true); }
  private u32(): number { return this.view.getUint32(this.need(4), true); }

  /** A list of `count` items, each at least `minItemBytes` long, cannot exceed what is left. */
  private checkCount(count: number, minItemBytes: number): number {
    const left = this.view.byteLength - this.offset;
    if (count * minItemBytes > left) {
      throw new RangeError(`packed value ends early: ${count} items claimed at offset ${this.offset}, ${left} bytes left`);
    }
    return count;
  }

  private text(length: number): string {
    const at = this.need(length);
    // Short ASCII texts (most cells) are built directly: cheaper than a decoder call.
    if (length <= 24) {
      let ascii = true;
      for (let i = 0; i < length; i++) if (this.view.getUint8(at + i) >= 0x80) { ascii = false; break; }
      if (ascii) {
        let out = "";
        for (let i = 0; i < length; i++) out += String.fromCharCode(this.view.getUint8(at + i));
        return out;
      }
    }
    return this.utf8.decode(new Uint8Array(this.buffer, at, length));
  }

  private bytes(length: number): Uint8Array {
    const at = this.need(length);
    if (this.options.viewBytes) return new Uint8Array(this.buffer, at, length);
    const copy = this.buffer.slice(at, at + length);
    this.ownedBuffers.push(copy);
    return new Uint8Array(copy);
  }

  private array(count: number): PackedValue[] {
    this.checkCount(count, 1);
    const list: PackedValue[] = [];
    for (let i = 0; i < count; i++) list.push(this.value());
    return list;
  }

  private map(count: number): { [key: string]: PackedValue } {
    this.checkCount(count, 2);
    // No prototype while filling: a key such as "__proto__" becomes an ordinary
    // entry instead of replacing the record's prototype.
    const record: { [key: string]: PackedValue } = Object.create(null);
    for (let i = 0; i < count; i++) {
      const key = keyText(this.value());
      record[key] = this.value();
    }
    return record;
  }

  value(): PackedValue {
    const tag = this.u8();
    switch (tag) {
      case TAG.null: return null;
      case TAG.true: return true;
      case TAG.false: return false;
      case TAG.i8: return this.view.getInt8(this.need(1));
      case TAG.u8: return this.view.getUint8(this.need(1));
      case TAG.i16: return this.view.getInt16(this.need(2), true);
      case TAG.u16: return this.view.getUint16(this.need(2), true);
      case TAG.i32: return this.view.getInt32(this.need(4), true);
      case TAG.u32: return this.view.getUint32(this.need(4), true);
      case TAG.f32: return this.view.getFloat32(this.need(4), true);
      case TAG.i64: return this.view.getBigInt64(this.need(8), true);
      case TAG.u64: return this.view.getBigUint64(this.need(8), true);
      case TAG.f64: return this.view.getFloat64(this.need(8), true);
      case TAG.text8: return this.text(this.u8());
      case TAG.text16: return this.text(this.u16());
      case TAG.text32: return this.text(this.u32());
      case TAG.bytes8: return this.bytes(this.u8());
      case TAG.bytes16: return this.bytes(this.u16());
      case TAG.bytes32: return this.bytes(this.u32());
      case TAG.array8: return this.array(this.u8());
      case TAG.array16: return this.array(this.u16());
      case TAG.array32: return this.array(this.u32());
      case TAG.map8: return this.map(this.u8());
      case TAG.map16: return this.map(this.u16());
      case TAG.map32: return this.map(this.u32());
      default: throw new TypeError(`invalid type '${tag}'`);
    }
  }
}

/** A map entry is stored under the text form of its key, whatever kind the key is. */
function keyText(key: PackedValue): string {
  return String(key);
}

export function readPackedValue(buffer: ArrayBuffer): PackedValue {
  return new PackedReader(buffer).value();
}
