import { describe, expect, it } from "vitest";
import { TimestampUnit, TimestampZone } from "../../column-transforms/rules";
import { bytesText, drawnValue, fitText, sizeText, timestampText, type ValueContext } from "../values";

const ctx = (extra: Partial<ValueContext> = {}): ValueContext => ({ datatype: "text", timestamp: undefined, numberFormat: undefined, bytesFormat: "Bytes size", ...extra });
const bytes = (n: number) => new Uint8Array(n).map((_, i) => i);

describe("value drawing", () => {
  it.each<[string, unknown, Partial<ValueContext>, string, string, string]>([
    ["empty text", "", {}, "EMPTY", "normal", "empty"],
    ["null", null, {}, "NULL", "normal", "empty"],
    ["text", "abc", {}, "abc", "normal", "text"],
    ["uuid", "6f1c", { datatype: "uuid" }, "6f1c", "mono", "uuid"],
    ["guid", "6f1c", { datatype: "guid" }, "6f1c", "mono", "uuid"],
    ["UUID is compared exactly", "6f1c", { datatype: "UUID" }, "6f1c", "normal", "text"],
    ["timestamptz text", "2024-01-01", { datatype: "timestamptz" }, "2024-01-01", "mono", "text"],
    ["numeric text", "1.50", { datatype: "numeric" }, "1.50", "mono", "text"],
    ["number", 1234.5, {}, "1234.5", "mono", "number"],
    ["formatted number", 1234.5, { numberFormat: new Intl.NumberFormat("en", { maximumFractionDigits: 20 }) }, "1,234.5", "mono", "number"],
    ["big integer beyond 2^53 is exact", 9007199254740993n, {}, "9007199254740993", "mono", "number"],
    ["formatted big integer is exact", 9007199254740993n, { numberFormat: new Intl.NumberFormat("en") }, "9,007,199,254,740,993", "mono", "number"],
    ["true", true, {}, "true", "mono", "boolean"],
    ["false", false, {}, "false", "mono", "boolean"],
    ["bytes as size", bytes(1500), {}, "1.5 KB", "mono", "bytes"],
    ["timestamp ms utc", 0, { timestamp: { type: TimestampUnit.MS, timeZone: TimestampZone.UTC } }, "1970-01-01 00:00:00.000Z ms=0", "mono", "text"],
    ["timestamp out of range is a number", 1e16, { timestamp: { type: TimestampUnit.MS, timeZone: TimestampZone.UTC } }, "10000000000000000", "mono", "number"],
    ["timestamp text cell stays text", "x", { timestamp: { type: TimestampUnit.MS, timeZone: TimestampZone.UTC } }, "x", "normal", "text"],
    ["list", [1, "a"], {}, '[1,"a"]', "mono", "text"],
  ])("%s", (_n, value, extra, text, font, color) => {
    expect(drawnValue(value as never, ctx(extra))).toEqual({ text, font, color });
  });
});

describe("sizes and bytes formats", () => {
  it.each([[0, "0 B"], [999, "999 B"], [1000, "1.0 KB"], [1500, "1.5 KB"], [15000, "15 KB"], [999999, "1000 KB"], [2_500_000, "2.5 MB"], [3e12, "3.0 TB"], [4e15, "4000 TB"]])(
    "%d bytes read %s", (n, text) => expect(sizeText(n)).toBe(text));
  it.each<[string, Uint8Array, "Bytes size" | "Hex" | "Binary", string]>([
    ["empty as size", bytes(0), "Bytes size", "0 B"],
    ["empty as hex", bytes(0), "Hex", "EMPTY"],
    ["empty as binary", bytes(0), "Binary", "[]"],
    ["hex", new Uint8Array([0, 171, 255]), "Hex", "00abff"],
    ["binary", new Uint8Array([0, 171, 255]), "Binary", "[0,171,255]"],
    ["hex of 33 bytes", bytes(33), "Hex", `${Array.from(bytes(32), (b) => b.toString(16).padStart(2, "0")).join("")}…`],
    ["binary of 33 bytes", bytes(33), "Binary", `[${Array.from(bytes(32)).join(",")},…]`],
    ["binary of 32 bytes", bytes(32), "Binary", `[${Array.from(bytes(32)).join(",")}]`],
  ])("%s", (_n, b, format, text) => expect(bytesText(b, format)).toBe(text));
});

describe("timestamps", () => {
  it.each<[number | bigint, TimestampUnit, string]>([
    [0, TimestampUnit.MS, "1970-01-01 00:00:00.000Z ms=0"],
    [1700000000123, TimestampUnit.MS, "2023-11-14 22:13:20.123Z ms=1700000000123"],
    [1700000000, TimestampUnit.S, "2023-11-14 22:13:20Z s=1700000000"],
    [1700000000123n, TimestampUnit.MS, "2023-11-14 22:13:20.123Z ms=1700000000123"],
    [-1000, TimestampUnit.MS, "1969-12-31 23:59:59.000Z ms=-1000"],
  ])("%s", (n, unit, text) => expect(timestampText(n, { type: unit, timeZone: TimestampZone.UTC })).toBe(text));
  it("refuses what lies outside ±8.64e15 ms", () => {
    expect(timestampText(8.64e15 + 1, { type: TimestampUnit.MS, timeZone: TimestampZone.UTC })).toBeNull();
    expect(timestampText(8.64e12 + 1, { type: TimestampUnit.S, timeZone: TimestampZone.UTC })).toBeNull();
    expect(timestampText(Number.NaN, { type: TimestampUnit.MS, timeZone: TimestampZone.UTC })).toBeNull();
  });
  it("local time has no Z", () => {
    expect(timestampText(0, { type: TimestampUnit.MS, timeZone: TimestampZone.Local })).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.000 ms=0$/);
  });
});

describe("fitting text", () => {
  const measure = (s: string) => s.length * 7;
  it("keeps what fits", () => expect(fitText("abc", 21, measure)).toBe("abc"));
  it("cuts a 200-character text to 128 and an ellipsis first", () => {
    expect(fitText("x".repeat(200), 10_000, measure)).toBe(`${"x".repeat(128)}…`);
  });
  it("cuts to the longest prefix that fits into the room less 7 pixels", () => {
    // room 70: prefix must fit 63 px → 9 characters
    expect(fitText("abcdefghijklmnop", 70, measure)).toBe("abcdefghi…");
  });
  it("gives what the whole text's width and the longest prefix within the limit give, measuring prefixes only where they decide", () => {
    // Widths of a proportional font, kerned pairs included (never narrower for a longer prefix).
    const advance = (c: string) => ("il .".includes(c) ? 3 : "mwMW".includes(c) ? 11 : 7);
    const kerned = (s: string) => [...s].reduce((w, c, i) => w + advance(c) - (i > 0 && s[i - 1] === "A" && c === "V" ? 1 : 0), 0);
    const reference = (text: string, room: number, m: (s: string) => number) => {
      const out = text.length > 128 ? `${text.slice(0, 128)}…` : text;
      if (m(out) <= room) return out;
      const base = out.slice(0, Math.min(text.length, 128));
      let n = 0;
      while (n < base.length && m(base.slice(0, n + 1)) <= room - 7) n++;
      return `${base.slice(0, n)}…`;
    };
    const texts = ["", "a", "AVAVAV wide", "illill.lll il", "mmmmwwwwMMMM", "a longer text value that repeats 12345", "x".repeat(300), "i".repeat(140), "0123456789abcdef".repeat(2)];
    for (const text of texts)
      for (const room of [-4, 0, 5, 9, 20, 63, 64, 70, 71, 100, 140, 230, 900, 2000])
        for (const m of [measure, kerned]) expect(fitText(text, room, m), `${JSON.stringify(text)} in ${room}`).toBe(reference(text, room, m));
    // A long text is decided by its prefixes: rows that begin alike measure the same strings.
    const measured: string[] = [];
    fitText("a longer text value that repeats 12345", 100, (s) => (measured.push(s), kerned(s)));
    expect(measured.every((s) => s.length < 24)).toBe(true);
  });
  it("a long text narrowed twice stays within the room", () => {
    const out = fitText("y".repeat(300), 100, measure);
    expect(measure(out)).toBeLessThanOrEqual(100);
    expect(out.endsWith("…")).toBe(true);
  });
});
