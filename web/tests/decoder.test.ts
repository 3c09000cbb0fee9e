import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { ReplyDecoderClient } from "../src/shared/decoder/client";
import { handleRequest } from "../src/shared/decoder/handle-request";
import type { DecodeRequest, DecoderPort } from "../src/shared/decoder/protocol";
import { readPackedValue, type PackedValue } from "../src/shared/decoder/reader";

const bytes = (...b: number[]) => new Uint8Array(b).buffer;
const le = (size: number, write: (v: DataView) => void) => {
  const view = new DataView(new ArrayBuffer(size));
  write(view);
  return [...new Uint8Array(view.buffer)];
};
const text8 = (s: string) => {
  const b = [...new TextEncoder().encode(s)];
  return [13, b.length, ...b];
};

/** Golden files use {"$bigint"} and {"$bytes"} for what JSON cannot say. */
function revive(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(revive);
  if (value && typeof value === "object") {
    const record = value as Record<string, unknown>;
    if (typeof record.$bigint === "string") return BigInt(record.$bigint);
    if (Array.isArray(record.$bytes)) return new Uint8Array(record.$bytes as number[]);
    return Object.fromEntries(Object.entries(record).map(([k, v]) => [k, revive(v)]));
  }
  return value;
}

/** Null-prototype records compare like plain ones. */
function plain(value: PackedValue): unknown {
  if (Array.isArray(value)) return value.map(plain);
  if (value instanceof Uint8Array || value === null || typeof value !== "object") return value;
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v)]));
}

describe("golden replies", () => {
  const dir = join(import.meta.dirname, "data", "packed");
  const names = readdirSync(dir).filter((f) => f.endsWith(".bin"));
  it("has golden files", () => expect(names.length).toBeGreaterThan(0));
  for (const name of names) {
    it(name, () => {
      const file = readFileSync(join(dir, name));
      const buffer = file.buffer.slice(file.byteOffset, file.byteOffset + file.byteLength);
      const expected = revive(JSON.parse(readFileSync(join(dir, name.replace(/\.bin$/, ".json")), "utf8")));
      expect(plain(readPackedValue(buffer))).toEqual(expected);
    });
  }
});

describe("reader", () => {
  it.each<[string, number[], PackedValue]>([
    ["null", [0], null],
    ["true", [1], true],
    ["false", [2], false],
    ["i8", [3, 0xff], -1],
    ["u8", [4, 0xff], 255],
    ["i16", [5, ...le(2, (v) => v.setInt16(0, -2, true))], -2],
    ["u16", [6, 0xff, 0xff], 65535],
    ["i32 -1 stays a number", [7, 0xff, 0xff, 0xff, 0xff], -1],
    ["u32", [8, 0xff, 0xff, 0xff, 0xff], 4294967295],
    ["f32 widened exactly", [9, ...le(4, (v) => v.setFloat32(0, 0.1, true))], Math.fround(0.1)],
    ["u64 1 is a big integer", [11, 1, 0, 0, 0, 0, 0, 0, 0], 1n],
    ["i64 -1", [10, ...le(8, (v) => v.setBigInt64(0, -1n, true))], -1n],
    ["u64 max", [11, ...le(8, (v) => v.setBigUint64(0, 2n ** 64n - 1n, true))], 2n ** 64n - 1n],
    ["f64", [12, ...le(8, (v) => v.setFloat64(0, 1e300, true))], 1e300],
    ["empty text, 8-bit length", [13, 0], ""],
    ["text, 16-bit length", [14, 2, 0, 0x68, 0x69], "hi"],
    ["text, 32-bit length", [15, 1, 0, 0, 0, 0x7a], "z"],
    ["malformed UTF-8 becomes U+FFFD", [13, 2, 0x61, 0xff], "a\uFFFD"],
    ["leading byte-order mark dropped", [13, 4, 0xef, 0xbb, 0xbf, 0x61], "a"],
    ["array, 16-bit count", [20, 2, 0, 4, 1, 0], [1, null]],
    ["array, 32-bit count", [21, 1, 0, 0, 0, 1], [true]],
    ["nested arrays", [19, 1, 19, 1, 19, 0], [[[]]]],
    ["trailing bytes ignored", [4, 9, 0xde, 0xad], 9],
  ])("%s", (_name, input, expected) => {
    expect(plain(readPackedValue(bytes(...input)))).toEqual(expected);
  });

  it("gives byte strings their own copy", () => {
    const buffer = bytes(17, 2, 0, 7, 8);
    const value = readPackedValue(buffer) as Uint8Array;
    expect([...value]).toEqual([7, 8]);
    expect(value.buffer).not.toBe(buffer);
    expect(value.buffer.byteLength).toBe(2);
  });

  it("keeps the last value of keys with the same text form", () => {
    const value = readPackedValue(bytes(22, 2, 4, 1, ...text8("first"), ...text8("1"), ...text8("second"))) as Record<string, PackedValue>;
    expect(plain(value)).toEqual({ 1: "second" });
  });

  it("stores maps with 16- and 32-bit counts", () => {
    expect(plain(readPackedValue(bytes(23, 1, 0, ...text8("a"), 0)))).toEqual({ a: null });
    expect(plain(readPackedValue(bytes(24, 1, 0, 0, 0, ...text8("b"), 1)))).toEqual({ b: true });
  });

  it("cannot alter prototypes through a __proto__ key", () => {
    const value = readPackedValue(bytes(22, 1, ...text8("__proto__"), 22, 1, ...text8("polluted"), 1)) as Record<string, unknown>;
    expect(Object.hasOwn(value, "__proto__")).toBe(true);
    expect((value as { polluted?: unknown }).polluted).toBeUndefined();
    expect(({} as { polluted?: unknown }).polluted).toBeUndefined();
    // After the trip to the page (structured clone) it is still an ordinary entry.
    const cloned = structuredClone(value) as Record<string, unknown>;
    expect(Object.getPrototypeOf(cloned)).toBe(Object.prototype);
    expect(Object.hasOwn(cloned, "__proto__")).toBe(true);
    expect((cloned as { polluted?: unknown }).polluted).toBeUndefined();
  });

  it.each<[string, number[], RegExp]>([
    ["an empty buffer", [], /ends early/],
    ["a short i32", [7, 1, 2], /ends early/],
    ["a text longer than the buffer", [13, 5, 0x61], /ends early/],
    ["a count larger than what is left", [21, 0xff, 0xff, 0xff, 0xff, 0], /ends early/],
  ])("rejects %s with a range error", (_name, input, message) => {
    expect(() => readPackedValue(bytes(...input))).toThrow(RangeError);
    expect(() => readPackedValue(bytes(...input))).toThrow(message);
  });

  it("rejects an unknown tag with its number", () => {
    expect(() => readPackedValue(bytes(25))).toThrow("invalid type '25'");
    expect(() => readPackedValue(bytes(19, 1, 200))).toThrow("invalid type '200'");
  });
});

describe("client and worker", () => {
  const ports: MessagePort[] = [];
  afterEach(() => {
    for (const p of ports.splice(0)) p.close();
  });

  /** The worker's handler on the far side of a real MessageChannel, so transfers really detach. */
  function connect(options: { delayFirst?: boolean } = {}) {
    const channel = new MessageChannel();
    ports.push(channel.port1, channel.port2);
    const seen: DecodeRequest[] = [];
    let held: (() => void) | undefined;
    channel.port2.addEventListener("message", (event: MessageEvent<DecodeRequest>) => {
      seen.push(event.data);
      const { answer, transfer } = handleRequest(event.data);
      const send = () => channel.port2.postMessage(answer, transfer);
      if (options.delayFirst && seen.length === 1) held = send;
      else {
        send();
        if (held) { held(); held = undefined; }
      }
    });
    channel.port2.start();
    const port = channel.port1 as unknown as DecoderPort;
    const client = new ReplyDecoderClient(port);
    channel.port1.start();
    return { client, seen, port2: channel.port2 };
  }

  it("transfers the buffer instead of copying it and resolves with the value", async () => {
    const { client } = connect();
    const buffer = bytes(19, 2, 11, 1, 0, 0, 0, 0, 0, 0, 0, 16, 1, 42);
    const pending = client.decode(buffer);
    expect(buffer.byteLength).toBe(0); // detached: the caller's buffer is unusable now
    const value = (await pending) as PackedValue[];
    expect(value[0]).toBe(1n);
    expect([...(value[1] as Uint8Array)]).toEqual([42]);
  });

  it("numbers requests upward from the lowest safe integer", async () => {
    const { client, seen } = connect();
    await client.decode(bytes(0));
    await client.decode(bytes(0));
    expect(seen.map((r) => r.id)).toEqual([-Number.MAX_SAFE_INTEGER + 1, -Number.MAX_SAFE_INTEGER + 2]);
  });

  it("rejects the caller's promise on a decoding failure, leaving other requests alone", async () => {
    const { client } = connect();
    const bad = client.decode(bytes(99));
    const short = client.decode(bytes());
    const good = client.decode(bytes(4, 5));
    await expect(bad).rejects.toBe("invalid type '99'");
    await expect(short).rejects.toMatch(/ends early/);
    await expect(good).resolves.toBe(5);
  });

  it("matches answers that arrive out of order by id", async () => {
    const { client } = connect({ delayFirst: true });
    const first = client.decode(bytes(4, 1));
    const second = client.decode(bytes(4, 2));
    await expect(Promise.all([first, second])).resolves.toEqual([1, 2]);
  });

  it("makes a fresh buffer of the asked size on the worker's side for a large reply, and refuses a size that is none", async () => {
    const { client, seen } = connect();
    for (const size of [0, 1, 4097, 3 * 4096]) {
      const buffer = await client.freshBuffer(size);
      expect(buffer).toBeInstanceOf(ArrayBuffer);
      expect(buffer.byteLength).toBe(size);
      expect(new Uint8Array(buffer).every((b) => b === 0)).toBe(true);
    }
    expect(seen.every((r) => r.mode === "buffer")).toBe(true);
    await expect(client.freshBuffer(-1)).rejects.toBe("no buffer of -1 bytes");
    await expect(client.freshBuffer(1.5)).rejects.toBe("no buffer of 1.5 bytes");
  });

  it("drops answers with an unknown id", async () => {
    const { client, port2 } = connect();
    port2.postMessage({ id: 12345, data: "stray" });
    await expect(client.decode(bytes(1))).resolves.toBe(true);
  });
});
